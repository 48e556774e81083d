#pragma once
// The index-XOR sum that closes every request frame and guards every image file:
// the sum over i of data[i] XOR (i mod 256), 32-bit, wrapping. Pure.

#include <cstddef>
#include <cstdint>

namespace tolvane {

std::uint32_t FrameChecksum(const std::uint8_t* data, std::size_t length);

} // namespace tolvane
