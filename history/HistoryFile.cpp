#include "history/HistoryFile.h"

#include "common/FileDescriptor.h"
#include "common/XdgFolders.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

namespace {

constexpr mode_t kFileMode = 0644;
constexpr const char* kTemporarySuffix = ".tmp";

std::string SystemReason(int error) { return std::generic_category().message(error); }

int OpenFile(const std::filesystem::path& path, int flags)
{
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, kFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Waits for the lock; a file system without locks goes on without one.
void Lock(const FileDescriptor& lock, int operation)
{
    if (!lock.IsOpen()) {
        return;
    }
    while (::flock(lock.Get(), operation) != 0 && errno == EINTR) {
    }
}

// The whole file; nothing when it cannot be read (errno says why).
std::optional<std::string> ReadAll(const std::filesystem::path& path)
{
    const FileDescriptor file(OpenFile(path, O_RDONLY));
    if (!file.IsOpen()) {
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

// Writes the text to a file beside path and renames it over path.
bool ReplaceFile(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::path temporary = path;
    temporary += kTemporarySuffix;
    {
        const FileDescriptor file(OpenFile(temporary, O_WRONLY | O_CREAT | O_TRUNC));
        if (!file.IsOpen() || !WriteAll(file.Get(), text) || ::fsync(file.Get()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

// Under the exclusive lock: the older half of the lines to the older
// generation, the newer half stays. A crash between the two renames leaves the
// older half in both files (read twice), never a lost record.
std::string MoveOlderHalf(const std::filesystem::path& folder, std::uint64_t rotateBytes)
{
    const std::filesystem::path file = folder / kHistoryFileName;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) <= rotateBytes) {
        return {};  // another program moved it first
    }
    const std::optional<std::string> text = ReadAll(file);
    if (!text) {
        return "cannot read " + file.string() + " to shorten it: " + SystemReason(errno);
    }
    const std::size_t lineEnd = text->find('\n', text->size() / 2);
    if (lineEnd == std::string::npos || lineEnd + 1 >= text->size()) {
        return {};  // one huge line: nothing sensible to split
    }
    const std::string_view all(*text);
    if (!ReplaceFile(folder / kOlderHistoryFileName, all.substr(0, lineEnd + 1)) ||
        !ReplaceFile(file, all.substr(lineEnd + 1))) {
        return "cannot move the older records of " + file.string() + " to " + kOlderHistoryFileName + ": " +
               SystemReason(errno);
    }
    const FileDescriptor directory(OpenFile(folder, O_RDONLY | O_DIRECTORY));
    if (directory.IsOpen()) {
        ::fsync(directory.Get());
    }
    return {};
}

// The last byte of the file, or nothing when it is empty or cannot be read.
std::optional<char> LastByte(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size == 0) {
        return std::nullopt;
    }
    char last = 0;
    if (::pread(fd, &last, 1, status.st_size - 1) != 1) {
        return std::nullopt;
    }
    return last;
}

} // namespace

std::filesystem::path HistoryFolderFrom(std::string_view xdgStateHome, std::string_view home)
{
    return StateFolderFrom(xdgStateHome, home);
}

std::filesystem::path HistoryFolder() { return StateFolder(); }

std::string KeepHistoryRecord(const std::filesystem::path& folder, std::string_view record)
{
    const std::string problem = folder.empty() ? std::string(kNoHistoryPlace) : AppendHistoryLine(folder, record);
    return problem.empty() ? problem : "the service history was not written: " + problem;
}

std::string AppendHistoryLine(const std::filesystem::path& folder, std::string_view record, std::uint64_t rotateBytes)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return "cannot create " + folder.string() + ": " + error.message();
    }
    const std::filesystem::path path = folder / kHistoryFileName;
    const FileDescriptor lock(OpenFile(folder / kHistoryLockName, O_RDWR | O_CREAT));
    std::uint64_t size = 0;
    {
        Lock(lock, LOCK_SH);
        const FileDescriptor file(OpenFile(path, O_RDWR | O_APPEND | O_CREAT));  // read: its last byte
        if (!file.IsOpen()) {
            return "cannot open " + path.string() + ": " + SystemReason(errno);
        }
        // A torn last line (a crash mid-write) must not swallow this record.
        std::string line;
        const std::optional<char> last = LastByte(file.Get());
        if (last && *last != '\n') {
            line += '\n';
        }
        line.append(record);
        line += '\n';
        const ssize_t written = ::write(file.Get(), line.data(), line.size());
        if (written != static_cast<ssize_t>(line.size())) {
            return "cannot write " + path.string() + ": " + (written < 0 ? SystemReason(errno) : "the disk is full");
        }
        if (::fsync(file.Get()) != 0) {
            return "cannot write " + path.string() + ": " + SystemReason(errno);
        }
        struct stat status {};
        size = ::fstat(file.Get(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
        Lock(lock, LOCK_UN);
    }
    if (size <= rotateBytes) {
        return {};
    }
    Lock(lock, LOCK_EX);
    std::string problem = MoveOlderHalf(folder, rotateBytes);
    Lock(lock, LOCK_UN);
    return problem;
}

HistoryLines ReadHistoryLines(const std::filesystem::path& folder)
{
    HistoryLines history;
    for (const char* name : {kOlderHistoryFileName, kHistoryFileName}) {
        const std::filesystem::path path = folder / name;
        const std::optional<std::string> text = ReadAll(path);
        if (!text) {
            if (errno != ENOENT) {
                history.readFailed = true;
                history.notes.push_back("cannot read " + path.string() + ": " + SystemReason(errno));
            }
            continue;
        }
        std::size_t start = 0;
        while (start < text->size()) {
            const std::size_t end = text->find('\n', start);
            if (end == std::string::npos) {
                history.notes.push_back("the last line of " + path.string() +
                                        " is incomplete (cut short while it was written); skipped");
                break;
            }
            if (end > start) {
                history.lines.push_back(text->substr(start, end - start));
            }
            start = end + 1;
        }
    }
    return history;
}

} // namespace tolvane
