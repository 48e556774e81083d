#pragma once
// An owned file descriptor, closed when it goes, and whole writes to one.
// The service log's files are written through descriptors because keeping
// them safe needs descriptor calls anyway: exclusive creation, fsync before
// the tester's log is cleared, ftruncate of the file that is open.
//
// Worker thread only (each object belongs to the job that opened it).

#include <cstdint>
#include <span>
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

} // namespace tolvane
