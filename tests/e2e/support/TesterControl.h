#pragma once
// Client of tolvane-tester's control socket (requests in
// tester/program/ControlCommands.h). Connects to the socket named by
// TOLVANE_TESTER_CONTROL. Every wait is bounded (5 s per send or receive).
//
// Test thread only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::testing {

// Bytes as the control protocol carries them ("log HEX", "received ..."):
// two lower-case hex digits each.
std::string Hex(std::span<const std::uint8_t> bytes);
inline std::string Hex(std::string_view bytes)
{
    return Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

class TesterControl {
public:
    TesterControl() = default;
    ~TesterControl();
    TesterControl(const TesterControl&) = delete;
    TesterControl& operator=(const TesterControl&) = delete;

    // False with error when not running under tolvane-tester or it is gone.
    bool Connect(std::string& error);

    // One request line; the answer line ("ok", "ok VALUE" or "error TEXT"),
    // or "error ..." when the socket failed.
    std::string Request(const std::string& line);

    // Test helpers: a request that must answer ok (a gtest failure otherwise),
    // and its value as text or number.
    void Do(const std::string& line);
    std::string Value(const std::string& line);
    unsigned long Number(const std::string& line);

private:
    int fd_ = -1;
    std::string pending_;  // bytes after the last answer line
};

} // namespace tolvane::testing
