// The one word reader: byte order, and that no offset (however large) reads
// outside the bytes given.

#include "common/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace tolvane {
namespace {

TEST(LittleEndianTest, ReadsTheLowestByteFirstAndNothingPastTheEnd)
{
    // A 64-byte reply: 0x12345678 at byte 2, 0xA1B2C3D4 as the last whole word.
    std::array<std::uint8_t, 64> reply{};
    reply[2] = 0x78, reply[3] = 0x56, reply[4] = 0x34, reply[5] = 0x12;
    reply[60] = 0xD4, reply[61] = 0xC3, reply[62] = 0xB2, reply[63] = 0xA1;
    const struct {
        std::size_t offset;
        std::uint32_t word;
    } cases[] = {
        {2, 0x12345678u},
        {3, 0x00123456u},  // straddles the word: bytes 3..6
        {60, 0xA1B2C3D4u},  // last whole word
        {61, 0},            // would reach byte 64
        {64, 0},            // starts at the end
        {65, 0},
        {std::numeric_limits<std::size_t>::max() - 2, 0},  // offset + 4 wraps
        {std::numeric_limits<std::size_t>::max(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LittleEndianWord(reply, c.offset), c.word) << "offset " << c.offset;
    }

    const std::array<std::uint8_t, 3> tooShort{1, 2, 3};
    EXPECT_EQ(LittleEndianWord(tooShort, 0), 0u);
    EXPECT_EQ(LittleEndianWord({}, 0), 0u);
    const std::array<std::uint8_t, 4> exact{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LittleEndianWord(exact, 0), 0xFFFFFFFFu);  // the top byte keeps all its bits
}

} // namespace
} // namespace tolvane
