#include "device/FrameChecksum.h"

#include <array>

namespace tolvane {

namespace {

// Only the low 8 bits of the index enter, so in every block of 256 bytes that
// starts at an index divisible by 256 byte j meets the same j. A block's sum is
// at most 256 * 255 = 65280 and fits 16 bits, which lets the compiler sum a
// block in 16-bit vector lanes; blocks are then added up in 32 bits, wrapping
// just as the byte-by-byte sum does.
constexpr std::size_t kIndexPeriod = 256;

// The index bytes of one block, as data, so the vector loop loads them instead
// of building them from a 64-bit counter.
constexpr std::array<std::uint8_t, kIndexPeriod> kIndexBytes = [] {
    std::array<std::uint8_t, kIndexPeriod> bytes{};
    for (std::size_t j = 0; j < kIndexPeriod; ++j) {
        bytes[j] = static_cast<std::uint8_t>(j);
    }
    return bytes;
}();

std::uint32_t BlockSum(const std::uint8_t* block)
{
    std::uint16_t sum = 0;
    for (std::size_t j = 0; j < kIndexPeriod; ++j) {
        sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(block[j] ^ kIndexBytes[j]));
    }
    return sum;
}

} // namespace

std::uint32_t FrameChecksum(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; length - i >= kIndexPeriod; i += kIndexPeriod) {
        sum += BlockSum(data + i);
    }
    for (; i < length; ++i) {
        sum += static_cast<std::uint32_t>(data[i] ^ static_cast<std::uint8_t>(i));
    }
    return sum;
}

} // namespace tolvane
