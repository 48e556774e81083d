#include "common/LittleEndian.h"

namespace tolvane {

std::uint32_t LittleEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Written so that no sum can wrap: offset may be anything an outside count made.
    if (offset > bytes.size() || bytes.size() - offset < kWordBytes) {
        return 0;
    }
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < kWordBytes; ++i) {
        word |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return word;
}

} // namespace tolvane
