// Text from outside as it is printed: nothing that moves the cursor, starts
// an escape sequence or breaks a line gets through, and the bytes can be
// told back from the escapes.

#include "common/EscapedText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

TEST(EscapedText, EscapesControlsBadBytesAndBackslashesOnly)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain name.bmw", "plain name.bmw"},
        {"Verf\xC3\xBCgbar \xE2\x82\xAC \xF0\x9F\x98\x80", "Verf\xC3\xBCgbar \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"x\nflash.frd: forged\n.bmw", "x\\nflash.frd: forged\\n.bmw"},  // a forged line
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"del\x7f", "del\\x7f"},
        {"\xC2\x9B" "31m", "\\xc2\\x9b31m"},  // C1 CSI as UTF-8
        {"\x9B" "31m", "\\x9b31m"},           // C1 CSI as a bare byte
        {"f\xFCr", "f\\xfcr"},                // Latin-1
        {"cut \xC3", "cut \\xc3"},
        {"\xC0\xAF", "\\xc0\\xaf"},           // overlong
        {"back\\slash\\x41", "back\\\\slash\\\\x41"},  // told apart from an escape
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(EscapedText(input), expected) << expected;
    }
}

} // namespace
} // namespace tolvane
