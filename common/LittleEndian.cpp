/*
 * Converts between 32-bit words and four bytes by shifting, so the byte order of the host plays no
 * part. Reading and writing share one bounds check.
 */
#include "common/LittleEndian.h"

namespace tolvane {

namespace {

constexpr unsigned kBitsPerByte = 8;

// Written so that no sum can wrap: offset may be anything an outside count made.
bool WordFits(std::size_t size, std::size_t offset)
{
    return offset <= size && size - offset >= kWordBytes;
}

} // namespace

std::uint32_t LittleEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // The 0 returned here looks the same as a stored word of 0.
    if (!WordFits(bytes.size(), offset)) {
        return 0;
    }
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < kWordBytes; ++i) {
        // Widened first, as a byte promoted to int could be shifted into the sign bit. 78 56 34 12
        // gives 0x12345678.
        word |= static_cast<std::uint32_t>(bytes[offset + i]) << (kBitsPerByte * i);
    }
    return word;
}

bool PutLittleEndianWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t word)
{
    if (!WordFits(bytes.size(), offset)) {
        return false;
    }
    for (std::size_t i = 0; i < kWordBytes; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(word >> (kBitsPerByte * i));
    }
    return true;
}

void AppendLittleEndianWord(std::vector<std::uint8_t>& bytes, std::uint32_t word)
{
    // Taken before the resize, which makes room for the write.
    const std::size_t at = bytes.size();
    bytes.resize(at + kWordBytes);
    PutLittleEndianWord(bytes, at, word);
}

} // namespace tolvane
