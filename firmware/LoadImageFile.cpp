#include "firmware/LoadImageFile.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileDescriptor.h"
#include "common/LittleEndian.h"

namespace tolvane {

namespace {

// The tail read on every scan: the count word of a program image, then the tag.
constexpr std::size_t kTailSize = 2 * kWordBytes;

// Plain descriptor calls: the scan opens every image every 300 ms, so an
// unchanged file should cost no more than open, fstat, one small read, close.
// Non-blocking, so that a pipe slipped in under an image's name cannot stall
// the worker in open; reads of regular files are not affected.
constexpr int kImageOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// Reads exactly `length` bytes from `offset`; false when the file ended before
// or reading failed.
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Notes the identity of the file the slot just took its size and tag from, if
// the file has settled (change times come from a coarse clock, so a file
// written twice within one tick keeps its times); otherwise the next scan
// opens it again.
void RememberIdentity(ImageSlot& slot, const struct stat& status, std::chrono::nanoseconds settleTime)
{
    slot.fileIdentity = IdentityOf(status);
    slot.fileIdentityKnown = IdentitySettled(slot.fileIdentity, settleTime);
}

// A read that broke off has overwritten part of the buffer: the slot no longer
// holds any image it knew, and the next scan reads the file again.
void ForgetBufferContents(ImageSlot& slot)
{
    slot.ImageTag = 0;
    slot.loadedSize = 0;
    slot.verdictKnown = false;
    slot.signature.known = false;
    slot.holdsValidImage = false;
    slot.fileIdentityKnown = false;
}

} // namespace

LoadedFile LoadImageFile(const std::string& path, ImageKind kind, ImageSlot& slot,
                         std::chrono::nanoseconds settleTime)
{
    // The scan runs every 300 ms: a settled file that kept its identity has kept
    // its size and tag, and one stat replaces open, fstat, read and close.
    struct stat status {};
    if (slot.fileIdentityKnown && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        IdentityOf(status) == slot.fileIdentity) {
        return {LoadResult::Unchanged, static_cast<std::uint32_t>(status.st_size)};
    }
    slot.fileIdentityKnown = false;

    const FileDescriptor file(::open(path.c_str(), kImageOpenFlags));
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0) {
        return {LoadResult::Unreadable, 0, errno};
    }
    if (!S_ISREG(status.st_mode)) {
        return {};
    }
    const auto end = static_cast<std::uint64_t>(status.st_size);
    if (slot.buffer == nullptr || end > slot.capacity) {
        return {LoadResult::TooLarge, 0};
    }
    const auto size = static_cast<std::uint32_t>(end);
    // Every trailer is at least the last eight bytes, so shorter files never qualify.
    if (size < kTailSize) {
        return {LoadResult::TooShort, size};
    }

    std::array<std::uint8_t, kTailSize> tail{};
    errno = 0;
    if (!ReadAt(file.Get(), size - kTailSize, tail.data(), kTailSize)) {
        return {LoadResult::Unreadable, 0, errno};
    }
    const std::uint32_t storedCount = LittleEndianWord(tail, 0);  // only meaningful for a program image
    const std::uint32_t tag = LittleEndianWord(tail, kWordBytes);
    if (size < ImageTrailerSize(kind, storedCount)) {
        return {LoadResult::TooShort, size};
    }

    if (tag == slot.ImageTag && slot.loadedSize != 0) {
        RememberIdentity(slot, status, settleTime);
        return {LoadResult::Unchanged, size};
    }
    errno = 0;
    if (!ReadAt(file.Get(), 0, slot.buffer, size)) {
        const int error = errno;
        ForgetBufferContents(slot);
        return {LoadResult::Unreadable, 0, error};
    }
    slot.ImageTag = tag;
    slot.loadedSize = size;
    slot.verdictKnown = false;
    slot.signature.known = false;
    slot.holdsValidImage = false;
    RememberIdentity(slot, status, settleTime);
    return {LoadResult::Read, size};
}

} // namespace tolvane
