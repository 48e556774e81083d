#include "device/FrameChecksum.h"

namespace tolvane {

std::uint32_t FrameChecksum(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum += static_cast<std::uint32_t>(data[i] ^ static_cast<std::uint8_t>(i));
    }
    return sum;
}

} // namespace tolvane
