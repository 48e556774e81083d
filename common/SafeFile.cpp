#include "common/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "common/SystemReason.h"

namespace tolvane {

namespace {

constexpr int kSafeFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr mode_t kFileMode = 0644;
// Attempts at a free unique name: a clash is already rare, a run of them
// means something is planting names.
constexpr int kUniqueNameTries = 16;
constexpr int kHexBase = 16;
constexpr int kUniqueDigits = 12;

const char* KindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return "";
    case S_IFDIR: return "a folder";
    case S_IFLNK: return "a symbolic link";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    default: return "not a regular file";
    }
}

SafeOpen Failed(int error, std::string reason)
{
    SafeOpen result;
    result.error = error;
    result.reason = reason.empty() ? SystemReason(error) : std::move(reason);
    return result;
}

std::string Refused(const char* kind) { return std::string("it is ") + kind + ", not a regular file"; }

std::string FollowRefused() { return "it is a symbolic link, which is not followed"; }

// Repeats an open that a signal interrupted. After any other failure errno is the caller's to save
// before its next call.
int OpenAt(int folder, const char* name, int flags)
{
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags, kFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string UniqueSuffix()
{
    static thread_local std::mt19937_64 generator{std::random_device{}() ^
                                                  (static_cast<std::uint64_t>(::getpid()) << 32U)};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    std::uint64_t bits = generator();
    // Lowest digit first: bits of 0x1a3 would give "3a1" and then nine zeros. Twelve digits use 48
    // of the 64 bits.
    for (int i = 0; i < kUniqueDigits; ++i, bits /= kHexBase) {
        suffix += kDigits[bits % kHexBase];
    }
    return suffix;
}

} // namespace

SafeOpen OpenFolder(const std::filesystem::path& folder)
{
    const int fd = OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | kSafeFlags);
    if (fd < 0) {
        // O_DIRECTORY answers a link with ENOTDIR, before O_NOFOLLOW's ELOOP.
        const int error = errno;
        // Only picks the wording: the open has already failed, so a change at the path in between
        // lets nothing through.
        struct stat status {};
        const bool link = ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        return Failed(error, link || error == ELOOP ? FollowRefused() : error == ENOTDIR ? "it is not a folder" : "");
    }
    SafeOpen result;
    result.file = FileDescriptor(fd);
    return result;
}

SafeOpen OpenRegularFileAt(int folder, const char* name, int flags)
{
    const int fd = OpenAt(folder, name, flags | kSafeFlags);
    if (fd < 0) {
        const int error = errno;
        return Failed(error, error == ELOOP ? FollowRefused() : error == EISDIR ? Refused("a folder") : "");
    }
    SafeOpen result;
    result.file = FileDescriptor(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return Failed(errno, {});
    }
    // Checked on the open descriptor, so the object judged is the one the caller gets. A folder
    // opened with O_RDONLY reaches this test, while opening it for writing already fails with
    // EISDIR above.
    if (!S_ISREG(status.st_mode)) {
        return Failed(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, Refused(KindOf(status.st_mode)));
    }
    return result;
}

SafeOpen CreateUniqueFileAt(int folder, std::string_view prefix)
{
    int error = EEXIST;
    // Only EEXIST, which O_EXCL also gives for a link at the name, earns another try; any other
    // error ends the loop at once.
    for (int attempt = 0; attempt < kUniqueNameTries && error == EEXIST; ++attempt) {
        std::string name = std::string(prefix) + UniqueSuffix();
        const int fd = OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kSafeFlags);
        if (fd >= 0) {
            SafeOpen result;
            result.file = FileDescriptor(fd);
            result.name = std::move(name);
            return result;
        }
        error = errno;
    }
    return Failed(error, error == EEXIST ? "every name tried was taken" : "");
}

std::string NonRegularKindAt(int folder, const char* name)
{
    struct stat status {};
    // Any failure gives the empty text, not only a missing name, so empty does not prove that the
    // name is free.
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    return KindOf(status.st_mode);
}

} // namespace tolvane
