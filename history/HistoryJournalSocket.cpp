#include "history/HistoryJournalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileDescriptor.h"
#include "common/LittleEndian.h"

namespace tolvane {

namespace {

constexpr std::uint8_t kLineEnd = '\n';
constexpr unsigned kWordBits = 32;  // a 64-bit length as two little-endian words
constexpr unsigned kMemorySeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

using Clock = std::chrono::steady_clock;

void Append(std::vector<std::uint8_t>& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// Waits for room in the journal's queue until deadline: 0, or a negative errno.
int WaitForRoom(int fd, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return -ETIMEDOUT;
        }
        pollfd wait{fd, POLLOUT, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) {
            return 0;
        }
        if (ready < 0 && errno != EINTR) {
            return -errno;
        }
    }
}

// sendmsg without blocking, again while the queue is full and time is left.
int SendBounded(int fd, const msghdr& message, Clock::time_point deadline)
{
    for (;;) {
        if (sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return -errno;
        }
        if (const int waited = WaitForRoom(fd, deadline); waited != 0) {
            return waited;
        }
    }
}

// The entry in a sealed memory file, its descriptor passed with an empty
// datagram: journald reads such a file whole.
int SendInMemoryFile(int fd, const std::vector<std::uint8_t>& bytes, Clock::time_point deadline)
{
    FileDescriptor memory(memfd_create("tolvane-journal-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory.IsOpen()) {
        return -errno;
    }
    if (!WriteAll(memory.Get(), bytes)) {
        return -errno;
    }
    if (fcntl(memory.Get(), F_ADD_SEALS, kMemorySeals) != 0) {
        return -errno;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* passed = CMSG_FIRSTHDR(&message);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof(int));
    const int descriptor = memory.Get();
    std::memcpy(CMSG_DATA(passed), &descriptor, sizeof(int));
    return SendBounded(fd, message, deadline);
}

} // namespace

std::vector<std::uint8_t> JournalDatagram(const JournalFields& fields)
{
    std::vector<std::uint8_t> bytes;
    for (const JournalField& field : fields) {
        Append(bytes, field.name);
        if (field.value.find(static_cast<char>(kLineEnd)) == std::string::npos) {
            bytes.push_back('=');
            Append(bytes, field.value);
        } else {
            bytes.push_back(kLineEnd);
            const std::uint64_t size = field.value.size();
            AppendLittleEndianWord(bytes, static_cast<std::uint32_t>(size));
            AppendLittleEndianWord(bytes, static_cast<std::uint32_t>(size >> kWordBits));
            Append(bytes, field.value);
        }
        bytes.push_back(kLineEnd);
    }
    return bytes;
}

int SendThroughJournalSocket(const JournalFields& fields, const std::string& socketPath,
                             std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path)) {
        return -ENAMETOOLONG;
    }
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    FileDescriptor fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsOpen()) {
        return -errno;
    }
    // Connected, so a wait for room watches the journal's own queue.
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return errno == ENOENT ? 0 : -errno;  // no journal at all, as libsystemd has it
    }
    std::vector<std::uint8_t> bytes = JournalDatagram(fields);
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const int sent = SendBounded(fd.Get(), message, deadline);
    if (sent == -EMSGSIZE || sent == -ENOBUFS) {
        return SendInMemoryFile(fd.Get(), bytes, deadline);
    }
    return sent;
}

} // namespace tolvane
