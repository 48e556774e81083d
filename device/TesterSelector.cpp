/*
 * Turns selector text into a kind and a value. The first character decides: an at sign means a
 * port, a slash a node, and anything else has to be a serial number.
 */
#include "device/TesterSelector.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace tolvane {

namespace {

constexpr char kPortMark = '@';
constexpr char kNodeMark = '/';

// The serial's canonical text as "status" shows it (signed), so "4294967295"
// and "-1" select the same tester.
std::optional<std::string> SerialText(const std::string& text)
{
    // 64 bits hold both the signed and the unsigned 32-bit range, so the limits can be checked
    // before narrowing.
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // 4294967295 is 0xFFFFFFFF unsigned, which reads as -1 when signed; -1 wraps to the same bits.
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

} // namespace

// Parsing strips only the port's mark, so only that is put back.
std::string TesterSelector::Text() const { return kind == Kind::Port ? kPortMark + value : value; }

std::optional<TesterSelector> ParseTesterSelector(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == kPortMark) {
        if (text.size() == 1) {
            return std::nullopt;
        }
        return TesterSelector{TesterSelector::Kind::Port, text.substr(1)};
    }
    if (text.front() == kNodeMark) {
        return TesterSelector{TesterSelector::Kind::Node, text};
    }
    const std::optional<std::string> serial = SerialText(text);
    if (!serial) {
        return std::nullopt;
    }
    return TesterSelector{TesterSelector::Kind::Serial, *serial};
}

} // namespace tolvane
