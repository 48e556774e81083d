/*
 * Builds small firmware images in memory and checks what is read back from their ends. Decode
 * hands an exact-size copy of each image to DecodeImageTrailer, which gives the payload length and
 * versions, or nothing when the file is too short for its trailer. The checksum is asked for
 * separately through ImageChecksumPasses, which takes no image kind.
 */
#include "firmware/ImageTrailer.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/ImageFiles.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::PatternPayload;

// A heap copy of exactly the file's bytes, so that AddressSanitizer sees any
// read past the end.
struct ExactCopy {
    // An empty file still gets one allocated byte, so the pointer stays usable while size is 0.
    explicit ExactCopy(const Bytes& bytes) : size(bytes.size()), data(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)])
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> data;
};

// The copy is freed on return, so the decoded trailer must not keep a pointer into the file.
std::optional<ImageTrailer> Decode(ImageKind kind, const Bytes& file)
{
    ExactCopy copy(file);
    return DecodeImageTrailer(kind, copy.data.get(), copy.size);
}

TEST(ImageTrailer, DecodesEachKind)
{
    // 37 is not a multiple of four, so the trailer's words start at odd offsets and must be
    // readable without alignment.
    const Bytes payload = PatternPayload(37);

    auto bootloader = Decode(ImageKind::Bootloader, testing::BootloaderImage(payload, 131, 0xDEADBEEF));
    ASSERT_TRUE(bootloader);
    EXPECT_EQ(bootloader->payloadLength, 37u);
    EXPECT_EQ(bootloader->versions, std::vector<std::uint32_t>({131}));

    auto flash = Decode(ImageKind::FlashModule, testing::FlashImage(payload, 1200));
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->payloadLength, 37u);
    EXPECT_EQ(flash->versions, std::vector<std::uint32_t>({1200}));

    auto program = Decode(ImageKind::Program, testing::ProgramImage(payload, {101, 202, 303}));
    ASSERT_TRUE(program);
    EXPECT_EQ(program->payloadLength, 37u);
    EXPECT_EQ(program->versions, std::vector<std::uint32_t>({101, 202, 303}));  // module 0 first
}

TEST(ImageTrailer, ProgramModuleCounts)
{
    const Bytes payload = PatternPayload(50);
    std::vector<std::uint32_t> twenty;
    for (std::uint32_t i = 0; i < 20; ++i) {
        twenty.push_back(1000 + i);
    }
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t payloadLength;
        std::vector<std::uint32_t> versions;
    };
    // In the count 100 row, 400 zero bytes stand where the version words belong: 8 + 4 * 100 = 408
    // is the whole file, which leaves a payload of 0. Count 20 takes 8 + 80 = 88 bytes off the
    // length, although only 16 versions are kept.
    const Case cases[] = {
        {"count 0: no versions, payload size - 8", testing::ProgramImage(payload, {}), 50, {}},
        // Above 100 the count is taken as 2: versions at size - 12 and size - 16.
        {"count 101", testing::ProgramImageWithCount(payload, {7, 8}, 101), 50, {7, 8}},
        {"count 0xFFFFFFFF", testing::ProgramImageWithCount(payload, {7, 8}, 0xFFFFFFFF), 50, {7, 8}},
        {"count 100 is trusted", testing::ProgramImageWithCount(Bytes(400, 0), {}, 100), 0,
         std::vector<std::uint32_t>(16, 0)},
        // The version set holds 16 module words; the rest is payload-length only.
        {"count 20 keeps modules 0..15", testing::ProgramImage(payload, twenty), 50,
         std::vector<std::uint32_t>(twenty.begin(), twenty.begin() + 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto trailer = Decode(ImageKind::Program, c.file);
        ASSERT_TRUE(trailer);
        EXPECT_EQ(trailer->payloadLength, c.payloadLength);
        EXPECT_EQ(trailer->versions, c.versions);
    }
}

TEST(ImageTrailer, FilesShorterThanTheirTrailerHoldNone)
{
    struct Case {
        const char* name;
        ImageKind kind;
        Bytes file;
    };
    // A program's count sits in the trailer itself, at size - 8, so the length must be checked
    // before reading it and again with the count applied. The last row has 108 bytes, enough for
    // the first check, but count 100 needs 408.
    const Case cases[] = {
        {"empty", ImageKind::FlashModule, {}},
        {"bootloader of 11 bytes", ImageKind::Bootloader, Bytes(11, 0)},
        {"flash module of 7 bytes", ImageKind::FlashModule, Bytes(7, 0)},
        {"program of 7 bytes", ImageKind::Program, Bytes(7, 0)},
        // Count 3 needs 8 + 12 bytes.
        {"program of 19 bytes with count 3", ImageKind::Program,
         testing::ProgramImageWithCount(Bytes(3, 0), {}, 3)},
        {"program whose count reaches before the file", ImageKind::Program,
         testing::ProgramImageWithCount(PatternPayload(100), {}, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode(c.kind, c.file));
    }
    // Exactly the trailer: an empty payload.
    auto bare = Decode(ImageKind::Bootloader, testing::BootloaderImage({}, 5));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->payloadLength, 0u);
    EXPECT_EQ(bare->versions, std::vector<std::uint32_t>({5}));
}

TEST(ImageTrailer, TrailerSizes)
{
    EXPECT_EQ(ImageTrailerSize(ImageKind::Bootloader, 999), 12u);
    EXPECT_EQ(ImageTrailerSize(ImageKind::FlashModule, 999), 8u);
    // A program trailer is 8 bytes plus 4 per module, here 8 + 12 = 20. Count 101 is taken as 2,
    // so the size drops from 408 to 8 + 8 = 16.
    EXPECT_EQ(ImageTrailerSize(ImageKind::Program, 3), 20u);
    EXPECT_EQ(ImageTrailerSize(ImageKind::Program, 100), 408u);
    EXPECT_EQ(ImageTrailerSize(ImageKind::Program, 101), 16u);
}

TEST(ImageTrailer, Checksum)
{
    const Bytes good = testing::FlashImage(PatternPayload(300, 3), 42);
    struct Case {
        const char* name;
        Bytes file;
        bool passes;
    };
    // Four zero bytes pass because the sum over no payload is 0 and equals the stored word; three
    // bytes cannot hold that word at all.
    const Case cases[] = {
        {"sealed image", good, true},
        {"checksum bit flipped", testing::WithBadChecksum(good), false},
        {"payload byte changed", [&] { Bytes b = good; b[10] ^= 0x80; return b; }(), false},
        // Swapping bytes 256 apart keeps the index-XOR sum: the design's blind spot.
        {"bytes 256 apart swapped", testing::WithSwappedBytes(good, 1, 257), true},
        {"only a zero checksum word", Bytes(4, 0), true},
        {"three bytes", Bytes(3, 0), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactCopy copy(c.file);
        EXPECT_EQ(ImageChecksumPasses(copy.data.get(), copy.size), c.passes);
    }
    // A null pointer is refused even when the length claims 8 bytes.
    EXPECT_FALSE(ImageChecksumPasses(nullptr, 8));
}

} // namespace
} // namespace tolvane
