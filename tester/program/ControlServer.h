#pragma once
// The control socket of tolvane-tester: a Unix stream socket that takes
// request lines and sends back one answer line each (see ControlCommands.h).
// Bounded: at most kMaxControlClients at once, lines up to kMaxControlLine
// (a longer one is answered with an error and the client dropped), and an
// answer that the client does not take within a few seconds drops it.
//
// Main thread only.

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvane::tester {

inline constexpr std::size_t kMaxControlClients = 16;

class ControlServer {
public:
    ControlServer() = default;
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds and listens; false with error on failure.
    bool Listen(const std::string& path, std::string& error);

    // The descriptors to wait on; Service then handles those that are ready.
    void AddPollFds(std::vector<pollfd>& fds) const;
    using Handler = std::function<std::string(const std::string& line)>;
    void Service(const std::vector<pollfd>& fds, const Handler& handler);

private:
    struct Client {
        int fd = -1;
        std::string pending;  // bytes of an unfinished line
    };
    void Accept();
    bool Receive(Client& client, const Handler& handler);  // false: drop the client
    static bool Send(int fd, const std::string& answer);

    int listenFd_ = -1;
    std::string path_;
    std::vector<Client> clients_;
};

} // namespace tolvane::tester
