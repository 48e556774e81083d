// FrameChecksum: the values fixed for frames and images, and the block-wise
// fast path against the byte-by-byte definition.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "device/FrameChecksum.h"

namespace tolvane {
namespace {

std::uint32_t ByDefinition(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum += static_cast<std::uint32_t>(data[i] ^ (i % 256));
    }
    return sum;
}

TEST(FrameChecksum, KnownValues)
{
    EXPECT_EQ(FrameChecksum(nullptr, 0), 0u);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(FrameChecksum(abc, 3), 293u);
    const std::vector<std::uint8_t> zeros(300, 0);
    EXPECT_EQ(FrameChecksum(zeros.data(), zeros.size()), 33586u);  // the index wraps at 256
}

TEST(FrameChecksum, WrapsModulo2To32)
{
    // 0xFF ^ (i mod 256) summed over whole blocks: 32640 per 256 bytes;
    // 131,600 blocks pass 2^32.
    const std::size_t length = 256 * 131600 + 7;
    const std::vector<std::uint8_t> data(length, 0xFF);
    const std::uint64_t unwrapped = 32640ull * 131600 + (255 + 254 + 253 + 252 + 251 + 250 + 249);
    EXPECT_EQ(FrameChecksum(data.data(), length), static_cast<std::uint32_t>(unwrapped));
}

TEST(FrameChecksum, EqualsTheDefinitionForAnyLengthAndStart)
{
    std::mt19937 random(20261216);
    std::vector<std::uint8_t> data(5000);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (std::size_t start : {0u, 1u, 3u, 255u, 256u, 257u}) {
        for (std::size_t length : {1u, 63u, 255u, 256u, 257u, 511u, 512u, 513u, 1000u, 4095u, 4096u, 4097u}) {
            ASSERT_EQ(FrameChecksum(data.data() + start, length), ByDefinition(data.data() + start, length))
                << "start " << start << " length " << length;
        }
    }
    // Worst case for 16-bit block sums: every term 255.
    std::vector<std::uint8_t> worst(4096);
    for (std::size_t i = 0; i < worst.size(); ++i) {
        worst[i] = static_cast<std::uint8_t>(~i);
    }
    EXPECT_EQ(FrameChecksum(worst.data(), worst.size()), 255u * 4096);
}

} // namespace
} // namespace tolvane
