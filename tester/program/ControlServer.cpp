/*
 * Serves a line-based protocol on a Unix stream socket from the caller's own poll loop, without
 * threads. After Listen, the caller collects descriptors with AddPollFds, polls them and hands the
 * same vector to Service. Service accepts new clients and passes complete lines to the handler,
 * whose answers go back on the same connection. Each client keeps its unfinished input in its own
 * buffer between rounds, and is closed when receiving or sending fails.
 */
#include "tester/program/ControlServer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tester/program/ControlCommands.h"

namespace tolvane::tester {

namespace {

constexpr int kListenBacklog = 8;
constexpr std::size_t kReadChunk = 65536;
constexpr time_t kSendTimeoutSeconds = 5;

} // namespace

ControlServer::~ControlServer()
{
    for (const Client& client : clients_) {
        close(client.fd);
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(path_.c_str());
    }
}

bool ControlServer::Listen(const std::string& path, std::string& error)
{
    sockaddr_un address{};
    // A length equal to the array size is refused too, because the copy below includes the
    // terminating zero.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "control socket path empty or too long: " + path;
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The listening socket is non-blocking so that accept cannot stall the loop if a client has
    // gone since poll reported it.
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) {
        error = std::string("control socket: ") + std::strerror(errno);
        return false;
    }
    // A socket file left at this path by an earlier run would make bind fail with "address already
    // in use".
    unlink(path.c_str());
    if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, kListenBacklog) != 0) {
        // The text is built before close, which may overwrite errno.
        error = "control socket " + path + ": " + std::strerror(errno);
        close(listenFd_);
        // The -1 keeps AddPollFds and the destructor away from the closed descriptor.
        listenFd_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

void ControlServer::AddPollFds(std::vector<pollfd>& fds) const
{
    if (listenFd_ >= 0) {
        fds.push_back({listenFd_, POLLIN, 0});
    }
    for (const Client& client : clients_) {
        fds.push_back({client.fd, POLLIN, 0});
    }
}

void ControlServer::Service(const std::vector<pollfd>& fds, const Handler& handler)
{
    for (const pollfd& ready : fds) {
        if (ready.revents == 0) {
            continue;
        }
        if (ready.fd == listenFd_) {
            Accept();
            continue;
        }
        // Looked up by descriptor each time, since accepting and erasing clients invalidates
        // iterators. Descriptors that belong to no client are passed over.
        const auto client = std::find_if(clients_.begin(), clients_.end(),
                                         [&](const Client& c) { return c.fd == ready.fd; });
        if (client != clients_.end() && !Receive(*client, handler)) {
            close(client->fd);
            clients_.erase(client);
        }
    }
}

void ControlServer::Accept()
{
    // On Linux the new socket does not inherit non-blocking mode, so sends on it may wait, up to
    // the timeout set below, and reads ask for MSG_DONTWAIT themselves.
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (clients_.size() >= kMaxControlClients) {
        Send(fd, "error too many control clients");
        close(fd);
        return;
    }
    const timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    clients_.push_back({fd, {}});
}

bool ControlServer::Receive(Client& client, const Handler& handler)
{
    char buffer[kReadChunk];
    const ssize_t received = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero bytes mean that the peer has closed. EAGAIN and EINTR only mean nothing was read this
    // time, so the client stays.
    if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR)) {
        return false;
    }
    if (received < 0) {
        return true;
    }
    client.pending.append(buffer, static_cast<std::size_t>(received));
    std::size_t newline;
    // One read can hold several lines or part of one: "ping\nget se" answers the ping and keeps
    // "get se" for the next read.
    while ((newline = client.pending.find('\n')) != std::string::npos) {
        std::string line = client.pending.substr(0, newline);
        client.pending.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!Send(client.fd, handler(line))) {
            return false;
        }
    }
    // Only an unfinished line is left here, so this limits how much a client can pile up without
    // sending a line end.
    if (client.pending.size() > kMaxControlLine) {
        Send(client.fd, "error request line too long");
        return false;
    }
    return true;
}

bool ControlServer::Send(int fd, const std::string& answer)
{
    const std::string line = answer + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process. A send may take only part of the line, hence the loop.
        const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;  // gone, or did not read its answer in time
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace tolvane::tester
