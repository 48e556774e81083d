/*
 * Closes descriptors and moves whole buffers through system calls that may be interrupted or
 * handle only part of a request.
 */
#include "common/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tolvane {

bool FileDescriptor::Close()
{
    // The exchange below stores -1 before closing, so a second call ends here and cannot close a
    // reused number.
    if (fd_ < 0) {
        return false;
    }
    // No retry after EINTR: on Linux the descriptor is gone either way.
    return ::close(std::exchange(fd_, -1)) == 0;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;  // a write of nothing would not end either
        }
        // A short write leaves the rest for the next turn; an empty span succeeds without any
        // write.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> ReadAllFrom(int fd, std::size_t maxBytes)
{
    constexpr std::size_t kChunk = 65536;
    std::string text;
    char chunk[kChunk];
    for (off_t offset = 0;;) {
        // Reads at its own offset from the file's start and leaves the descriptor's position
        // alone, so the descriptor must be seekable.
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, offset);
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
        // Exactly maxBytes is still accepted; one byte more fails.
        if (text.size() > maxBytes) {
            errno = EFBIG;
            return std::nullopt;
        }
        offset += got;
    }
}

} // namespace tolvane
