#pragma once
// The one reader of the little-endian 32-bit words that frames, image trailers
// and replies carry. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane {

inline constexpr std::size_t kWordBytes = 4;

// The word whose lowest byte is bytes[offset]; 0 when the four bytes would reach
// past the end (whatever the offset, no byte outside `bytes` is read).
std::uint32_t LittleEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset);

} // namespace tolvane
