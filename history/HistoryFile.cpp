#include "history/HistoryFile.h"

#include <algorithm>

#include "common/SystemReason.h"
#include "common/FileDescriptor.h"
#include "common/EscapedText.h"
#include "common/FileLock.h"
#include "common/SafeFile.h"
#include "common/XdgFolders.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

namespace {


// Paths come from the environment: printed escaped.
std::string Quoted(const std::filesystem::path& path) { return EscapedText(path.string()); }

// The lock, held until the object goes; Taken also when the file system has
// no locks (the O_APPEND writes still keep records whole there).
class HistoryLock {
public:
    // Empty when the lock is ours; else why not, for a message.
    std::string Take(int folder, const std::filesystem::path& folderPath, int operation, const HistoryAccess& access)
    {
        const std::filesystem::path path = folderPath / kHistoryLockName;
        SafeOpen opened = OpenRegularFileAt(folder, kHistoryLockName, O_RDONLY | O_CREAT);
        if (!opened.file.IsOpen() && (opened.error == EACCES || opened.error == EROFS) && operation == LOCK_SH) {
            // A reader in a folder it may not write: nobody else writes there either.
            opened = OpenRegularFileAt(folder, kHistoryLockName, O_RDONLY);
            if (opened.error == ENOENT) {
                return {};
            }
        }
        if (!opened.file.IsOpen()) {
            return "cannot open " + Quoted(path) + ": " + opened.reason;
        }
        lock_ = std::move(opened.file);
        switch (TakeLock(lock_.Get(), operation, access.lockWait, access.stopRequested)) {
        case LockWait::Taken:
        case LockWait::Unsupported:
            return {};
        case LockWait::Busy:
            return Quoted(path) + " is held by another program (waited " +
                   std::to_string(access.lockWait.count()) + " ms)";
        case LockWait::Interrupted:
            return "stopped while waiting for " + Quoted(path);
        }
        return {};
    }

private:
    FileDescriptor lock_;  // closing it lets the lock go
};

// A new file of a unique name beside the history holding text, on disk;
// its name, or nothing (errno-like reason in `why`).
std::optional<std::string> WriteNewFile(int folder, std::string_view prefix, std::string_view text, std::string& why)
{
    SafeOpen created = CreateUniqueFileAt(folder, prefix);
    if (!created.file.IsOpen()) {
        why = created.reason;
        return std::nullopt;
    }
    errno = 0;
    if (!WriteAll(created.file.Get(), text) || ::fsync(created.file.Get()) != 0 || !created.file.Close()) {
        why = errno != 0 ? SystemReason(errno) : "the file system took no more bytes";
        ::unlinkat(folder, created.name.c_str(), 0);
        return std::nullopt;
    }
    return created.name;
}

// Past this many times the bound a history was not grown by our appends alone.
constexpr std::uint64_t kHistoryOversizeFactor = 2;

// Whether this append, from `before` to `after` bytes, should move the older
// half away: when it crossed the bound, and after a move that failed, each
// time it crossed another tenth of the bound above it. A file found more than
// twice the bound (written by something else, or copied in) is brought back
// under it at once.
bool ShouldRotate(std::uint64_t before, std::uint64_t after, std::uint64_t bound)
{
    if (after <= bound) {
        return false;
    }
    if (before <= bound || before / kHistoryOversizeFactor > bound) {
        return true;
    }
    const std::uint64_t step = std::max<std::uint64_t>(bound / kHistoryRotateRetryParts, 1);
    return (before - bound) / step != (after - bound) / step;
}

// Under the exclusive lock, with the history open on `file`: the older half
// of the lines to the older generation, the newer half stays. Both halves go
// to new files first; then the older generation is exchanged for its new
// file and the history renamed over, and a failed rename exchanges back, so
// both files change or neither does. Only a crash between the two renames
// leaves the older half in both files.
std::string MoveOlderHalf(int folder, const std::filesystem::path& folderPath, int file, std::uint64_t bound)
{
    const std::filesystem::path path = folderPath / kHistoryFileName;
    const std::filesystem::path olderPath = folderPath / kOlderHistoryFileName;
    const std::string failed = "cannot move the older records of " + Quoted(path) + " to " + kOlderHistoryFileName + ": ";
    const std::optional<std::string> text = ReadAllFrom(file);
    if (!text) {
        return failed + "cannot read it: " + SystemReason(errno);
    }
    // Half of it, or for a file far past the bound all but the newest half
    // bound's worth, so the history is under its bound afterwards.
    const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(bound / 2, text->size() / 2));
    const std::size_t lineEnd = text->find('\n', text->size() - keep);
    if (lineEnd == std::string::npos || lineEnd + 1 >= text->size()) {
        return {};  // one huge line: nothing sensible to split
    }
    const std::string kind = NonRegularKindAt(folder, kOlderHistoryFileName);
    if (!kind.empty()) {
        return failed + Quoted(olderPath) + " is " + kind + ", not a regular file; left as it is";
    }
    const std::string_view all(*text);
    std::string why;
    const std::optional<std::string> older =
        WriteNewFile(folder, std::string(kOlderHistoryFileName) + ".new-", all.substr(0, lineEnd + 1), why);
    if (!older) {
        return failed + why;
    }
    const std::optional<std::string> newer =
        WriteNewFile(folder, std::string(kHistoryFileName) + ".new-", all.substr(lineEnd + 1), why);
    if (!newer) {
        ::unlinkat(folder, older->c_str(), 0);
        return failed + why;
    }
    // The older generation, when there is one, trades places with its new
    // file, so it can be put back; else the new file takes the free name.
    bool exchanged = ::renameat2(folder, older->c_str(), folder, kOlderHistoryFileName, RENAME_EXCHANGE) == 0;
    if (!exchanged && (errno != ENOENT ||
                       ::renameat2(folder, older->c_str(), folder, kOlderHistoryFileName, RENAME_NOREPLACE) != 0)) {
        why = SystemReason(errno);
        ::unlinkat(folder, older->c_str(), 0);
        ::unlinkat(folder, newer->c_str(), 0);
        return failed + why;
    }
    if (::renameat(folder, newer->c_str(), folder, kHistoryFileName) != 0) {
        why = SystemReason(errno);
        if (exchanged) {
            ::renameat2(folder, older->c_str(), folder, kOlderHistoryFileName, RENAME_EXCHANGE);
            ::unlinkat(folder, older->c_str(), 0);
        } else {
            ::unlinkat(folder, kOlderHistoryFileName, 0);
        }
        ::unlinkat(folder, newer->c_str(), 0);
        return failed + why;
    }
    if (exchanged) {
        ::unlinkat(folder, older->c_str(), 0);  // the generation before
    }
    ::fsync(folder);
    return {};
}

// The last byte of the file, or nothing when it is empty or cannot be read.
std::optional<char> LastByte(int fd, std::uint64_t size)
{
    char last = 0;
    if (size == 0 || ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) {
        return std::nullopt;
    }
    return last;
}

// Adds the file's complete, non-empty lines to history.
void SplitLines(const std::string& text, const std::filesystem::path& path, HistoryLines& history)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            history.notes.push_back("the last line of " + Quoted(path) +
                                    " is incomplete (cut short while it was written); skipped");
            return;
        }
        if (end > start) {
            history.lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
}

} // namespace

std::filesystem::path HistoryFolderFrom(std::string_view xdgStateHome, std::string_view home)
{
    return StateFolderFrom(xdgStateHome, home);
}

std::filesystem::path HistoryFolder() { return StateFolder(); }

std::string KeepHistoryRecord(const std::filesystem::path& folder, std::string_view record,
                              const HistoryAccess& access)
{
    if (folder.empty()) {
        return std::string("the service history was not written: ") + kNoHistoryPlace;
    }
    const HistoryAppend append = AppendHistoryLine(folder, record, access);
    if (append.problem.empty()) {
        return {};
    }
    return (append.written ? "the service history was written, but " : "the service history was not written: ") +
           append.problem;
}

HistoryAppend AppendHistoryLine(const std::filesystem::path& folder, std::string_view record,
                                const HistoryAccess& access)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return {false, "cannot create " + Quoted(folder) + ": " + SystemReason(error.value())};
    }
    const SafeOpen opened = OpenFolder(folder);
    if (!opened.file.IsOpen()) {
        return {false, "cannot use " + Quoted(folder) + ": " + opened.reason};
    }
    const int directory = opened.file.Get();
    HistoryLock lock;
    if (std::string problem = lock.Take(directory, folder, LOCK_EX, access); !problem.empty()) {
        return {false, std::move(problem)};
    }
    const std::filesystem::path path = folder / kHistoryFileName;
    const SafeOpen file = OpenRegularFileAt(directory, kHistoryFileName, O_RDWR | O_APPEND | O_CREAT);
    if (!file.file.IsOpen()) {
        return {false, "cannot open " + Quoted(path) + ": " + file.reason};
    }
    struct stat status {};
    if (::fstat(file.file.Get(), &status) != 0) {
        return {false, "cannot open " + Quoted(path) + ": " + SystemReason(errno)};
    }
    const auto before = static_cast<std::uint64_t>(status.st_size);
    // A torn last line (a crash mid-write) must not swallow this record; the
    // lock keeps any other append from changing the last byte meanwhile.
    std::string line;
    const std::optional<char> last = LastByte(file.file.Get(), before);
    if (last && *last != '\n') {
        line += '\n';
    }
    line.append(record);
    line += '\n';
    errno = 0;
    if (!WriteAll(file.file.Get(), line) || ::fsync(file.file.Get()) != 0) {
        const std::string why = errno != 0 ? SystemReason(errno) : "the file system took no more bytes";
        // No part of a record stays behind to pass for a torn one.
        if (::ftruncate(file.file.Get(), static_cast<off_t>(before)) == 0) {
            ::fsync(file.file.Get());
        }
        return {false, "cannot write " + Quoted(path) + ": " + why};
    }
    if (!ShouldRotate(before, before + line.size(), access.rotateBytes)) {
        return {true, {}};
    }
    return {true, MoveOlderHalf(directory, folder, file.file.Get(), access.rotateBytes)};
}

HistoryLines ReadHistoryLines(const std::filesystem::path& folder, const HistoryAccess& access)
{
    HistoryLines history;
    const auto fail = [&history](std::string note) {
        history.readFailed = true;
        history.notes.push_back(std::move(note));
        return history;
    };
    const SafeOpen opened = OpenFolder(folder);
    if (!opened.file.IsOpen()) {
        return opened.error == ENOENT ? history : fail("cannot read " + Quoted(folder) + ": " + opened.reason);
    }
    const int directory = opened.file.Get();
    HistoryLock lock;
    if (std::string problem = lock.Take(directory, folder, LOCK_SH, access); !problem.empty()) {
        return fail("cannot read the service history: " + problem);
    }
    for (const char* name : {kOlderHistoryFileName, kHistoryFileName}) {
        const std::filesystem::path path = folder / name;
        const SafeOpen file = OpenRegularFileAt(directory, name, O_RDONLY);
        if (!file.file.IsOpen() && file.error == ENOENT) {
            continue;
        }
        if (!file.file.IsOpen()) {
            return fail("cannot read " + Quoted(path) + ": " + file.reason);
        }
        const std::optional<std::string> text = ReadAllFrom(file.file.Get());
        if (!text) {
            return fail("cannot read " + Quoted(path) + ": " + SystemReason(errno));
        }
        SplitLines(*text, path, history);
    }
    return history;
}

} // namespace tolvane
