#include "servicelog/LogFile.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/SystemReason.h"
#include "servicelog/LogTrailer.h"

namespace tolvane {

namespace {
// O_NONBLOCK: a pipe without a reader fails at once instead of waiting for
// one. O_NOFOLLOW: a link at the chosen name is refused, as for every file the
// programs write, so the block never lands somewhere the name only points to.
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
// A new file is made exclusively, so that this object knows it made it.
constexpr int kCreateFlags = kAppendFlags | O_CREAT | O_EXCL;
constexpr mode_t kCreateMode = 0666;  // narrowed by the umask, as any new file
constexpr const char* kNotRegularFile = "not a regular file";
// What a pipe with room takes in one write without blocking.
constexpr std::size_t kStreamPiece = PIPE_BUF;
// How often a write waiting for its reader looks whether the run stops.
constexpr std::chrono::milliseconds kStopLookInterval{100};

std::string SystemReason() { return tolvane::SystemReason(errno); }

bool IsRegularFile(int fd, struct stat& status) { return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode); }

// Writes bytes to a pipe or socket as its reader takes them, never blocking
// in the write (the descriptor is shared with whoever started the program, so
// it stays as it is and only pieces a reader with room takes at once go out).
// 0 when every byte went; else the errno: EINTR for a stop, EAGAIN for a
// reader that took nothing for wait.stall, EPIPE for one that is gone.
int WriteToStream(int fd, std::span<const std::uint8_t> bytes, const StreamWait& wait)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastTaken = Clock::now();
    while (!bytes.empty()) {
        if (wait.stopped && wait.stopped()) {
            return EINTR;
        }
        const auto stalled = Clock::now() - lastTaken;
        if (stalled >= wait.stall) {
            return EAGAIN;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait.stall - stalled);
        pollfd room{fd, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(std::min(left, kStopLookInterval).count()));
        if (ready < 0 && errno != EINTR) {
            return errno;
        }
        if (ready <= 0) {
            continue;
        }
        // A reader that is gone shows as an error or a hang-up: the write says which.
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kStreamPiece));
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        lastTaken = Clock::now();
    }
    return 0;
}

// An existing file as it is, else a new one; *created says which.
int OpenOrCreate(const std::string& path, bool& created)
{
    for (;;) {
        const int fd = ::open(path.c_str(), kAppendFlags);
        if (fd >= 0 || errno != ENOENT) {
            created = false;
            return fd;
        }
        const int made = ::open(path.c_str(), kCreateFlags, kCreateMode);
        if (made >= 0 || errno != EEXIST) {
            created = made >= 0;
            return made;
        }
        // Someone made it in between: open theirs.
    }
}
} // namespace

LogFile::LogFile(const std::string& path)
{
    // What is there already is looked at first, so that a device node is not
    // even opened (opening some has effects of its own).
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        reason_ = S_ISDIR(status.st_mode)   ? SystemReason(EISDIR)
                  : S_ISLNK(status.st_mode) ? SystemReason(ELOOP)
                                            : kNotRegularFile;
        return;
    }
    bool created = false;
    FileDescriptor file(OpenOrCreate(path, created));
    if (!file.IsOpen()) {
        reason_ = SystemReason();
        return;
    }
    // Checked again on what was opened: the entry may have changed meanwhile.
    if (!IsRegularFile(file.Get(), status)) {
        reason_ = kNotRegularFile;
        return;
    }
    lengthAtOpen_ = status.st_size;
    path_ = path;
    createdHere_ = created;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    file_ = std::move(file);
}

LogFile::LogFile(int descriptor)
{
    FileDescriptor file(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0) {
        reason_ = SystemReason();
        return;
    }
    stream_ = !S_ISREG(status.st_mode);
    if (!stream_) {
        lengthAtOpen_ = ::lseek(file.Get(), 0, SEEK_END);
    }
    file_ = std::move(file);
}

LogFile::~LogFile()
{
    if (!createdHere_ || blockWritten_) {
        return;
    }
    // Only the empty file this object made, if the name still means it.
    struct stat named {};
    if (::lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_ &&
        named.st_size == 0) {
        ::unlink(path_.c_str());
    }
}

bool LogFile::AppendBlockAndClose(std::span<const std::uint8_t> log, const StreamWait& wait)
{
    if (!file_.IsOpen()) {
        return false;
    }
    const LogTrailerBytes trailer = EncodeLogTrailer(LogTrailerWords{});
    const int fd = file_.Get();
    bool onDisk = false;
    if (stream_) {
        int failed = WriteToStream(fd, log, wait);
        if (failed == 0) {
            failed = WriteToStream(fd, trailer, wait);
        }
        onDisk = failed == 0;
        stopped_ = failed == EINTR;
        if (!onDisk) {
            reason_ = tolvane::SystemReason(failed);
        }
    } else {
        onDisk = WriteAll(fd, log) && WriteAll(fd, trailer) && ::fsync(fd) == 0;
    }
    if (!onDisk && !stream_) {
        reason_ = SystemReason();
        // Through the open descriptor, so that only this file is cut, whatever
        // its name means by now. Best effort: a vanished folder may refuse it,
        // and the write's reason is the one worth telling. (A cast to void
        // does not quiet the fortified declaration's unused-result warning.)
        if (::ftruncate(fd, lengthAtOpen_) != 0) {
            // reason_ keeps the write's failure
        }
    }
    if (!file_.Close() && onDisk) {
        reason_ = SystemReason();
        return false;
    }
    blockWritten_ = onDisk;
    return onDisk;
}

} // namespace tolvane
