/*
 * Encodes a trailer with only its first and last words set and checks the header, the byte order
 * and the zeros between.
 */
#include "servicelog/LogTrailer.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(LogTrailerTest, HeaderThenEighteenLittleEndianWords)
{
    LogTrailerWords words{};
    words[0] = 0x04030201;
    words[17] = 0xA0B0C0D0;
    const LogTrailerBytes bytes = EncodeLogTrailer(words);

    EXPECT_EQ(bytes[0], 3);
    // 3 header bytes and 18 words of 4 make 75.
    EXPECT_EQ(bytes[1], 75);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ((std::array<std::uint8_t, 4>{bytes[3], bytes[4], bytes[5], bytes[6]}),
              (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    // Word 17 starts at 3 + 17 * 4 = 71.
    EXPECT_EQ((std::array<std::uint8_t, 4>{bytes[71], bytes[72], bytes[73], bytes[74]}),
              (std::array<std::uint8_t, 4>{0xD0, 0xC0, 0xB0, 0xA0}));
    for (std::size_t i = 7; i < 71; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
}

} // namespace
} // namespace tolvane
