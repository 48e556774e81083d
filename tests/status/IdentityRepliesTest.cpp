// Decoding of the identity replies on raw bytes: each layout, the clamps, and
// that large counts never read past the 64-byte reply.

#include "status/IdentityReplies.h"

#include "common/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace tolvane {
namespace {

using Reply = std::array<std::uint8_t, kFrameSize>;

// A counted-layout reply: count in byte 2, bytes 3..5 noise that must not be
// read, word i at 6 + 4i, and the remaining bytes 0xEE so stray reads show.
Reply CountedReply(std::uint8_t count, std::initializer_list<std::uint32_t> words)
{
    Reply reply;
    reply.fill(0xEE);
    reply[2] = count;
    // Word i covers bytes 6 + 4i to 9 + 4i, so the 64-byte reply holds at most 14 words: the last
    // one fills bytes 58 to 61, and a fifteenth would run past the array.
    std::size_t byte = 6;
    for (std::uint32_t word : words) {
        PutLittleEndianWord(reply, byte, word);
        byte += 4;
    }
    return reply;
}

// The decoded revision is the reported byte or 4, whichever is larger. The table covers both sides
// of the limit, 3 giving 4 and 4 staying 4, and the byte's maximum of 255 shows there is no upper
// clamp.
TEST(IdentityReplies, HwRevisionBelowFourIsRaisedToFour)
{
    const struct {
        std::uint8_t reported;
        std::uint8_t decoded;
    } cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {6, 6}, {255, 255}};
    for (const auto& c : cases) {
        Reply reply;
        reply.fill(0xEE);
        reply[2] = c.reported;
        EXPECT_EQ(DecodeHwRevision(reply), c.decoded) << "reported " << int(c.reported);
    }
}

// Both decoders read the same four bytes, 2 to 5, and differ only in the sign: 0xFFFFFFFF is
// serial number -1 but bootloader version 4294967295.
TEST(IdentityReplies, SerialNumberIsSignedAndBootloaderUnsigned)
{
    const struct {
        std::uint32_t word;
        std::int32_t serial;
    } cases[] = {{4711, 4711}, {0xFFFFFFFF, -1}, {0x80000000, std::numeric_limits<std::int32_t>::min()},
                 {0x7FFFFFFF, std::numeric_limits<std::int32_t>::max()}};
    for (const auto& c : cases) {
        Reply reply;
        reply.fill(0xEE);
        PutLittleEndianWord(reply, 2, c.word);
        EXPECT_EQ(DecodeSerialNumber(reply), c.serial) << c.word;
        EXPECT_EQ(DecodeBootloaderVersion(reply), c.word);
    }
}

// Version 101 is the last one with the uncounted layout, so the two words at bytes 2 and 6 become
// entries 0 and 1. The other entries must stay empty rather than pick up 0xEEEEEEEE from the
// filler.
TEST(IdentityReplies, ModuleRepliesBelowBootloader102AreTwoWordsWithoutCount)
{
    Reply reply;
    reply.fill(0xEE);
    PutLittleEndianWord(reply, 2, 20);  // byte 2 would be a count of 20 in the counted layout
    PutLittleEndianWord(reply, 6, 0);
    const FirstModuleReply decoded = DecodeModuleVersions(reply, 101);
    EXPECT_EQ(decoded.versions[0], std::optional<std::uint32_t>(20));
    EXPECT_EQ(decoded.versions[1], std::optional<std::uint32_t>(0));  // shown as 0.00
    for (std::size_t i = 2; i < kProgramModuleCount; ++i) {
        EXPECT_FALSE(decoded.versions[i].has_value()) << i;
    }
    EXPECT_EQ(decoded.moreModules, 0u);
}

// The count is capped at 16 and then split: up to eight entries come from this reply, and
// moreModules tells how many a second reply must bring. Count 12 gives 8 and 4, while 20 is
// treated as 16 and gives 8 and 8.
TEST(IdentityReplies, ModuleRepliesFromBootloader102AreCounted)
{
    const struct {
        std::uint8_t count;
        std::size_t inFirst;
        std::size_t more;
    } cases[] = {{0, 0, 0}, {2, 2, 0}, {8, 8, 0}, {9, 8, 1}, {12, 8, 4}, {16, 8, 8}, {20, 8, 8}, {255, 8, 8}};
    for (const auto& c : cases) {
        const Reply reply = CountedReply(c.count, {101, 0, 103, 104, 105, 106, 107, 108});
        // 102 is the first version with the counted layout; 250 shows that later versions keep it.
        for (std::uint32_t bootloader : {102u, 250u}) {
            const FirstModuleReply decoded = DecodeModuleVersions(reply, bootloader);
            EXPECT_EQ(decoded.moreModules, c.more) << "count " << int(c.count);
            for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
                if (i < c.inFirst) {
                    // A reported 0 is a version here, shown as 0.00.
                    EXPECT_EQ(decoded.versions[i], std::optional<std::uint32_t>(i == 1 ? 0 : 101 + i))
                        << "count " << int(c.count) << " entry " << i;
                } else {
                    EXPECT_FALSE(decoded.versions[i].has_value()) << "count " << int(c.count) << " entry " << i;
                }
            }
        }
    }
}

TEST(IdentityReplies, SecondModuleGroupFillsEntriesFromEight)
{
    // Byte 2 holds 0xEE, or 238, which is no usable count. The number of entries comes from the
    // caller's argument, so a decoder that trusted byte 2 would also fill entries 12 to 15 and
    // fail the check below.
    const Reply second = CountedReply(0xEE, {201, 202, 203, 204, 205, 206, 207, 208});
    ModuleVersions versions{};
    // Stands for a result of the first reply, which decoding the second must leave alone.
    versions[0] = 1;
    DecodeMoreModuleVersions(second, 4, versions);  // count 12
    EXPECT_EQ(versions[0], std::optional<std::uint32_t>(1));
    // Word i of the second reply lands in entry 8 + i, so 201 goes to entry 8 and 204 to entry 11.
    for (std::size_t i = 8; i < 12; ++i) {
        EXPECT_EQ(versions[i], std::optional<std::uint32_t>(201 + (i - 8))) << i;
    }
    for (std::size_t i = 12; i < kProgramModuleCount; ++i) {
        EXPECT_FALSE(versions[i].has_value()) << i;
    }

    ModuleVersions all{};
    DecodeMoreModuleVersions(second, 1000, all);  // more than fits: cut to entries 8..15
    EXPECT_EQ(all[15], std::optional<std::uint32_t>(208));
}

// Version 210 is the last one with the single-word layout, where only entry 0 can be filled.
TEST(IdentityReplies, FlashRepliesBelowBootloader211AreOneWord)
{
    Reply reply;
    reply.fill(0xEE);
    PutLittleEndianWord(reply, 2, 13);  // would be a count of 13 in the counted layout
    const FlashVersions decoded = DecodeFlashVersions(reply, 210);
    EXPECT_EQ(decoded[0], std::optional<std::uint32_t>(13));
    for (std::size_t j = 1; j < kFlashModuleCount; ++j) {
        EXPECT_FALSE(decoded[j].has_value()) << j;
    }

    PutLittleEndianWord(reply, 2, 0);
    EXPECT_EQ(DecodeFlashVersions(reply, 0)[0], std::optional<std::uint32_t>(0));  // 0.00 in this layout
}

TEST(IdentityReplies, FlashRepliesFromBootloader211AreCountedAndHideZeroWords)
{
    // Word 3 is zero in the middle of the list, so it must empty entry 3 alone: entry 4 still has
    // to be 304, neither shifted down nor cut off. The fourteenth word, 313, lies inside the frame
    // but beyond the 13 that may be read.
    const std::initializer_list<std::uint32_t> words = {300, 301, 302, 0, 304, 305, 306,
                                                        307, 308, 309, 310, 311, 312, 313};
    const struct {
        std::uint8_t count;
        std::size_t read;
    } cases[] = {{0, 0}, {5, 5}, {13, 13}, {14, 13}, {255, 13}};
    // Counts 14 and 255 must decode just like 13, because the count is capped before any word is
    // read.
    for (const auto& c : cases) {
        const FlashVersions decoded = DecodeFlashVersions(CountedReply(c.count, words), 211);
        for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
            if (j < c.read && j != 3) {
                EXPECT_EQ(decoded[j], std::optional<std::uint32_t>(300 + j)) << "count " << int(c.count) << " entry " << j;
            } else {
                EXPECT_FALSE(decoded[j].has_value()) << "count " << int(c.count) << " entry " << j;
            }
        }
    }
}

} // namespace
} // namespace tolvane
