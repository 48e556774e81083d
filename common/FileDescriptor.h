#pragma once
// An owned file descriptor, closed when it goes, and whole writes to one.
// For the files that need descriptor calls anyway: the image files (a
// non-blocking open, pread), the service log's files (exclusive creation,
// fsync before the tester's log is cleared, ftruncate of the file that is
// open) and the service history (flock, fsync, rename).
//
// Any thread; each object belongs to the one that opened it.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tolvane {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }

    // Closes now; false when close reported an error (or nothing was open).
    bool Close();

private:
    int fd_ = -1;
};

// Writes every byte, going on after short writes and interruptions; false on
// the first error (errno tells which).
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);
// The whole file from its start (pread: the descriptor's offset does not
// matter), going on after interruptions; nothing on an error (errno says
// which) or when it holds more than maxBytes.
std::optional<std::string> ReadAllFrom(int fd, std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

inline bool WriteAll(int fd, std::string_view text)
{
    return WriteAll(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

} // namespace tolvane
