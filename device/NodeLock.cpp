#include "device/NodeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

namespace tolvane {

namespace {

constexpr const char* kProcLocks = "/proc/locks";
// A /proc/locks line: "1: FLOCK  ADVISORY  WRITE 4711 00:19:1234 0 EOF".
// A lock that waits for another one is listed with "->" after the number.
constexpr std::size_t kTypeField = 1;
// Indexes count from 0 after splitting at blanks: in the line above, field 0 is "1:", field 4 is
// 4711 and field 5 is 00:19:1234.
constexpr std::size_t kPidField = 4;
constexpr std::size_t kFileField = 5;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
// More than any /proc/locks a desktop shows; a larger one is read this far.
constexpr std::streamsize kMaxProcLocksBytes = 1 << 20;

// The fields are views into the caller's text, so they must not outlive it. Runs of blanks count
// as one separator.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// Accepts a number only when it fills the whole text: "12a" fails in base 10 because parsing stops
// before the end.
template <typename Number>
bool ParseWhole(std::string_view text, int base, Number& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// "MAJOR:MINOR:INODE", the two device numbers in hex.
bool SameFile(std::string_view field, unsigned deviceMajor, unsigned deviceMinor, std::uint64_t inode)
{
    // A missing first colon carries npos over to second, so one test rejects both malformed
    // shapes.
    const std::size_t first = field.find(':');
    const std::size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    unsigned major = 0;
    unsigned minor = 0;
    std::uint64_t number = 0;
    return ParseWhole(field.substr(0, first), kHexBase, major) &&
           ParseWhole(field.substr(first + 1, second - first - 1), kHexBase, minor) &&
           ParseWhole(field.substr(second + 1), kDecimalBase, number) && major == deviceMajor &&
           minor == deviceMinor && number == inode;
}

// Reads up to the limit instead of asking for the size, since /proc files report a size of 0. A
// file that cannot be opened gives an empty text.
std::string ReadSmallFile(const char* path, std::streamsize limit)
{
    std::ifstream file(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(limit), '\0');
    file.read(text.data(), limit);
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return text;
}

std::string ProgramOf(int pid)
{
    constexpr std::streamsize kCommBytes = 64;  // the kernel keeps 15 characters
    std::string name = ReadSmallFile(("/proc/" + std::to_string(pid) + "/comm").c_str(), kCommBytes);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) {
        name.pop_back();
    }
    return name;
}

std::optional<int> ListedHolderPid(int fd)
{
    struct stat node {};
    if (fstat(fd, &node) != 0) {
        return std::nullopt;
    }
    const std::optional<int> pid = FindFlockHolder(ReadSmallFile(kProcLocks, kMaxProcLocksBytes), major(node.st_dev),
                                                   minor(node.st_dev), node.st_ino);
    return pid && *pid > 0 ? pid : std::nullopt;
}

TesterHolder HolderOf(int fd)
{
    TesterHolder holder;
    if (const std::optional<int> pid = ListedHolderPid(fd)) {
        holder.pid = *pid;
        holder.program = ProgramOf(*pid);
    }
    return holder;
}

int OpenNode(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

bool TryLock(int fd, int& error)
{
    // A signal may interrupt the call, so EINTR tries again; a lock held elsewhere ends the loop
    // at once with EWOULDBLOCK.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            error = errno;
            return false;
        }
    }
    return true;
}

} // namespace

NodeLockResult NodeLock::Take(const std::string& path)
{
    NodeLockResult result;
    const int fd = OpenNode(path);
    if (fd < 0) {
        result.error = errno != 0 ? errno : EIO;
        return result;
    }
    int error = 0;
    if (TryLock(fd, error)) {
        result.lock.reset(new NodeLock(fd));
        return result;
    }
    if (error != EWOULDBLOCK) {
        close(fd);
        result.error = error;
        return result;
    }
    result.heldBy = HolderOf(fd);
    // The holder may have let go between the two steps; then it is ours.
    if (result.heldBy->pid == 0 && TryLock(fd, error)) {
        result.heldBy.reset();
        result.lock.reset(new NodeLock(fd));
        return result;
    }
    close(fd);
    return result;
}

std::optional<TesterHolder> NodeHolder(const std::string& path)
{
    const int fd = OpenNode(path);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<TesterHolder> holder;
    if (ListedHolderPid(fd)) {
        holder = HolderOf(fd);
    }
    close(fd);
    return holder;
}

NodeLock::~NodeLock() { close(fd_); }

bool NodeLock::IsNodeAt(const std::string& path) const
{
    struct stat held {};
    struct stat now {};
    // Inode numbers are unique only within one filesystem, hence both comparisons. A node that has
    // gone makes stat fail, which counts as not covered.
    return fstat(fd_, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
}

std::optional<int> FindFlockHolder(std::string_view procLocks, unsigned deviceMajor, unsigned deviceMinor,
                                   std::uint64_t inode)
{
    std::size_t at = 0;
    while (at < procLocks.size()) {
        // A last line without a newline gives npos, which min turns into the text's end; at then
        // passes the size and the loop stops.
        const std::size_t end = std::min(procLocks.find('\n', at), procLocks.size());
        const std::vector<std::string_view> fields = Fields(procLocks.substr(at, end - at));
        at = end + 1;
        int pid = 0;
        // A waiting entry has "->" in the type field, so it is skipped and only an actual holder
        // matches. The size test comes first because it guards the indexing.
        if (fields.size() > kFileField && fields[kTypeField] == "FLOCK" &&
            SameFile(fields[kFileField], deviceMajor, deviceMinor, inode) &&
            ParseWhole(fields[kPidField], kDecimalBase, pid)) {
            return pid;
        }
    }
    return std::nullopt;
}

} // namespace tolvane
