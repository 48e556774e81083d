#pragma once
// The one reader and the one writer of the little-endian 32-bit words that
// frames, image trailers, log trailers and replies carry. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvane {

inline constexpr std::size_t kWordBytes = 4;

// The word whose lowest byte is bytes[offset]; 0 when the four bytes would reach
// past the end (whatever the offset, no byte outside `bytes` is read).
std::uint32_t LittleEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset);

// Writes `word` with its lowest byte at bytes[offset]. False, and nothing
// written, when the four bytes would reach past the end (the reader's rule:
// whatever the offset, no byte outside `bytes` is touched).
bool PutLittleEndianWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t word);

// Appends the four bytes of `word`, lowest first.
void AppendLittleEndianWord(std::vector<std::uint8_t>& bytes, std::uint32_t word);

} // namespace tolvane
