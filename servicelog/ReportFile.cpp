#include "servicelog/ReportFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/SystemReason.h"

namespace tolvane {

namespace {

constexpr const char* kNothingWritten = "the file system took no more bytes";

// True while the path still names the file open on fd: something swapped in
// under the name meanwhile is not this job's to remove.
bool StillNamesOpenFile(const std::string& path, int fd)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

ReportWrite WriteReportFile(ReportName& created, std::string_view text)
{
    FileDescriptor file = std::move(created.file);
    if (!file.IsOpen()) {
        created.reason = SystemReason(EBADF);
        return ReportWrite::CantWrite;
    }
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    errno = 0;  // a write that takes nothing leaves errno alone
    const bool onDisk = WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0;
    if (!onDisk) {
        created.reason = errno != 0 ? SystemReason(errno) : std::string(kNothingWritten);
        if (StillNamesOpenFile(created.path, file.Get())) {
            // A cut-off report must not pass for a complete one under its number.
            ::unlink(created.path.c_str());
        }
    }
    errno = 0;
    const bool closed = file.Close();
    if (closed && onDisk) {
        return ReportWrite::Written;
    }
    if (onDisk) {
        created.reason = errno != 0 ? SystemReason(errno) : std::string(kNothingWritten);
    }
    return ReportWrite::CantWrite;
}

} // namespace tolvane
