#include "servicelog/ReportFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

namespace {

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
        return ReportWrite::CantWrite;
    }
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const bool onDisk = WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0;
    if (!onDisk && StillNamesOpenFile(created.path, file.Get())) {
        // A cut-off report must not pass for a complete one under its number.
        ::unlink(created.path.c_str());
    }
    if (file.Close() && onDisk) {
        return ReportWrite::Written;
    }
    return ReportWrite::CantWrite;
}

} // namespace tolvane
