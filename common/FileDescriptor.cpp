#include "common/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tolvane {

bool FileDescriptor::Close()
{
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
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace tolvane
