#pragma once
// Takes a fuzz input apart front to back: bytes and small numbers for the
// harness's choices. Past the end every read gives zeros, so any input is a
// complete one.
//
// One harness call at a time (not thread-safe).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte();
    std::uint32_t Word();  // little-endian, four bytes
    // Fills into with the next bytes (zeros past the end); returns how many came from the input.
    std::size_t Fill(std::span<std::uint8_t> into);
    // The next length bytes as a view (shorter at the end of the input).
    std::span<const std::uint8_t> Take(std::size_t length);
    std::span<const std::uint8_t> Rest() { return Take(Remaining()); }

    std::size_t Remaining() const { return size_ - position_; }
    bool Empty() const { return position_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace tolvane::fuzz
