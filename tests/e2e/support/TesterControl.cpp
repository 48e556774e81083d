/*
 * Exchanges text lines with tolvane-tester over a Unix stream socket, one answer line for each
 * request line. Connect opens the socket and must succeed before a request can be sent. Request
 * does the transfer and reports socket trouble as an "error ..." answer, the same form the tester
 * uses, so Value needs a single check for both. Do and Number build on Value and so share its
 * failure report.
 */
#include "tests/e2e/support/TesterControl.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tolvane::testing {

namespace {

constexpr const char* kControlEnvironment = "TOLVANE_TESTER_CONTROL";
constexpr time_t kIoTimeoutSeconds = 5;
constexpr std::size_t kMaxAnswer = 64 << 20;  // hex of the largest image, with room
constexpr std::size_t kReadChunk = 65536;
const std::string kOk = "ok";

} // namespace

TesterControl::~TesterControl()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool TesterControl::Connect(std::string& error)
{
    const char* path = std::getenv(kControlEnvironment);
    sockaddr_un address{};
    // A path as long as sun_path is refused too, since strcpy also writes the ending zero byte.
    if (path == nullptr || std::strlen(path) >= sizeof address.sun_path) {
        error = std::string(kControlEnvironment) + " is not set: run this program under tolvane-tester";
        return false;
    }
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval timeout{kIoTimeoutSeconds, 0};
    // The time limits are set before connecting, so no transfer can run without them.
    if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("cannot connect to ") + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string TesterControl::Request(const std::string& line)
{
    if (fd_ < 0) {
        return "error not connected";
    }
    const std::string request = line + "\n";
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the
        // test program.
        const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR) {
            return std::string("error send: ") + std::strerror(errno);
        }
        // send may take only part of the line, and an interrupted call adds nothing, so the loop
        // goes on from the first unsent byte.
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    std::size_t newline;
    while ((newline = pending_.find('\n')) == std::string::npos) {
        if (pending_.size() > kMaxAnswer) {
            return "error answer too long";
        }
        char buffer[kReadChunk];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A receive that runs into the time limit also ends here, with n at -1.
        if (n <= 0) {
            return n == 0 ? "error tolvane-tester closed the control socket"
                          : std::string("error receive: ") + std::strerror(errno);
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
    std::string answer = pending_.substr(0, newline);
    pending_.erase(0, newline + 1);
    return answer;
}

void TesterControl::Do(const std::string& line) { Value(line); }

std::string TesterControl::Value(const std::string& line)
{
    const std::string answer = Request(line);
    if (answer == kOk) {
        return {};
    }
    // The space is part of the match: "ok 207" gives "207", while "okay" counts as a failure.
    if (answer.rfind(kOk + " ", 0) == 0) {
        return answer.substr(kOk.size() + 1);
    }
    // Marks the test failed but lets it run on, with an empty value.
    ADD_FAILURE() << "tolvane-tester: \"" << line << "\" -> \"" << answer << "\"";
    return {};
}

unsigned long TesterControl::Number(const std::string& line)
{
    const std::string value = Value(line);
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    // The empty case needs its own check, because strtoul stops at once on the ending zero and
    // would pass it as 0. Text after the digits, as in "12x", is refused too.
    if (value.empty() || end == nullptr || *end != '\0') {
        ADD_FAILURE() << "tolvane-tester: \"" << line << "\" gave no number but \"" << value << "\"";
        return 0;
    }
    return number;
}

std::string Hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xA7 becomes "a7".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

} // namespace tolvane::testing
