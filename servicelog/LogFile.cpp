#include "servicelog/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "servicelog/LogTrailer.h"

namespace tolvane {

namespace {
// O_NONBLOCK: a pipe without a reader fails at once instead of waiting for one.
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
constexpr mode_t kCreateMode = 0666;  // narrowed by the umask, as any new file
constexpr const char* kNotRegularFile = "not a regular file";

std::string SystemReason() { return std::generic_category().message(errno); }

bool IsRegularFile(int fd, off_t& length)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    length = status.st_size;
    return true;
}
} // namespace

LogFile::LogFile(const std::string& path)
{
    // What is there already is looked at first, so that a device node is not
    // even opened (opening some has effects of its own).
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        reason_ = S_ISDIR(status.st_mode) ? std::generic_category().message(EISDIR) : kNotRegularFile;
        return;
    }
    FileDescriptor file(::open(path.c_str(), kAppendFlags, kCreateMode));
    if (!file.IsOpen()) {
        reason_ = SystemReason();
        return;
    }
    // Checked again on what was opened: the entry may have changed meanwhile.
    if (!IsRegularFile(file.Get(), lengthAtOpen_)) {
        reason_ = kNotRegularFile;
        return;
    }
    file_ = std::move(file);
}

bool LogFile::AppendBlockAndClose(std::span<const std::uint8_t> log)
{
    if (!file_.IsOpen()) {
        return false;
    }
    const LogTrailerBytes trailer = EncodeLogTrailer(LogTrailerWords{});
    const int fd = file_.Get();
    const bool onDisk = WriteAll(fd, log) && WriteAll(fd, trailer) && ::fsync(fd) == 0;
    if (!onDisk) {
        reason_ = SystemReason();
        // Through the open descriptor, so that only this file is cut, whatever
        // its name means by now. Best effort: a vanished folder may refuse it.
        static_cast<void>(::ftruncate(fd, lengthAtOpen_));
    }
    if (!file_.Close() && onDisk) {
        reason_ = SystemReason();
        return false;
    }
    return onDisk;
}

} // namespace tolvane
