/*
 * One position moves forward through the caller's bytes and never passes their end, which keeps
 * the unsigned Remaining() from wrapping.
 */
#include "fuzz/support/FuzzInput.h"

#include <algorithm>

namespace tolvane::fuzz {

std::uint8_t FuzzInput::Byte()
{
    return Empty() ? 0 : data_[position_++];
}

std::uint32_t FuzzInput::Word()
{
    std::uint32_t word = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        // With only 0x34 and 0x12 left, the word is 0x1234: the missing high bytes add nothing.
        word |= static_cast<std::uint32_t>(Byte()) << shift;
    }
    return word;
}

std::size_t FuzzInput::Fill(std::span<std::uint8_t> into)
{
    const std::size_t taken = std::min(into.size(), Remaining());
    std::copy_n(data_ + position_, taken, into.begin());
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(taken), into.end(), std::uint8_t{0});
    position_ += taken;
    return taken;
}

std::span<const std::uint8_t> FuzzInput::Take(std::size_t length)
{
    const std::size_t taken = std::min(length, Remaining());
    // No copy: the view is valid only while the input's own bytes are.
    std::span<const std::uint8_t> view(data_ + position_, taken);
    position_ += taken;
    return view;
}

} // namespace tolvane::fuzz
