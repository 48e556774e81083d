// The one word reader and writer: byte order, that what the writer puts the
// reader gets back, and that no offset (however large) reads or writes outside
// the bytes given.

#include "common/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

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

TEST(LittleEndianTest, WritesWhatTheReaderReadsAndNothingPastTheEnd)
{
    constexpr std::uint8_t kUntouched = 0xEE;
    constexpr std::uint32_t kWord = 0xA1B2C3D4u;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    const struct {
        std::size_t offset;
        bool fits;
    } cases[] = {
        {0, true},
        {3, true},    // unaligned
        {60, true},   // last whole word
        {61, false},  // would reach byte 64
        {64, false},  // starts at the end
        {65, false},
        {kMax - 2, false},  // offset + 4 wraps
        {kMax, false},
    };
    for (const auto& c : cases) {
        // Two bytes of guard on each side, outside the span handed over.
        std::array<std::uint8_t, 68> room;
        room.fill(kUntouched);
        const std::span<std::uint8_t> frame(room.data() + 2, 64);
        EXPECT_EQ(PutLittleEndianWord(frame, c.offset, kWord), c.fits) << "offset " << c.offset;
        std::size_t written = 0;
        for (std::size_t i = 0; i < room.size(); ++i) {
            written += room[i] != kUntouched;
        }
        EXPECT_EQ(written, c.fits ? kWordBytes : 0) << "offset " << c.offset;
        if (c.fits) {
            EXPECT_EQ(frame[c.offset], 0xD4) << "lowest byte first";
            EXPECT_EQ(LittleEndianWord(frame, c.offset), kWord) << "offset " << c.offset;
        }
    }
    std::array<std::uint8_t, 3> tooShort{};
    EXPECT_FALSE(PutLittleEndianWord(tooShort, 0, kWord));
    EXPECT_FALSE(PutLittleEndianWord({}, 0, kWord));
}

TEST(LittleEndianTest, AppendedWordsReadBackInOrder)
{
    const std::uint32_t words[] = {0, 1, 0x100, 0x12345678u, 0xFFFFFFFFu};
    std::vector<std::uint8_t> bytes{0x5A};  // an odd start: words need no alignment
    for (std::uint32_t word : words) {
        AppendLittleEndianWord(bytes, word);
    }
    ASSERT_EQ(bytes.size(), 1 + std::size(words) * kWordBytes);
    EXPECT_EQ(bytes[0], 0x5A);
    for (std::size_t i = 0; i < std::size(words); ++i) {
        EXPECT_EQ(LittleEndianWord(bytes, 1 + i * kWordBytes), words[i]) << "word " << i;
    }
}

} // namespace
} // namespace tolvane
