/*
 * Lays out the closing record of a log block in a fixed array: three header bytes, then the words
 * back to back.
 */
#include "servicelog/LogTrailer.h"

#include "common/LittleEndian.h"

namespace tolvane {

namespace {
constexpr std::size_t kLengthLowByte = 1;
constexpr std::size_t kLengthHighByte = 2;
constexpr unsigned kBitsPerByte = 8;
constexpr std::uint32_t kByteMask = 0xFF;
} // namespace

LogTrailerBytes EncodeLogTrailer(const LogTrailerWords& words)
{
    LogTrailerBytes bytes{};
    bytes[0] = kLogTrailerHeaderLength;
    // 75 fits in the low byte, so bytes 1 and 2 become 75 and 0.
    bytes[kLengthLowByte] = static_cast<std::uint8_t>(kLogTrailerLength & kByteMask);
    bytes[kLengthHighByte] = static_cast<std::uint8_t>(kLogTrailerLength >> kBitsPerByte);
    std::size_t at = kLogTrailerHeaderLength;
    // The last word starts at 3 + 17 * 4 = 71 and ends at byte 74, the array's last.
    for (std::uint32_t word : words) {
        PutLittleEndianWord(bytes, at, word);
        at += kLogTrailerWordBytes;
    }
    return bytes;
}

} // namespace tolvane
