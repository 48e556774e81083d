#pragma once
// One of the fifteen image slots: a buffer reserved once at start-up and the
// facts about the image file last read into it. Written by the folder scan and
// read by the update engine, both on the worker thread only.

#include <cstddef>
#include <cstdint>

namespace tolvane {

inline constexpr std::size_t kImageSlotCount = 15;
inline constexpr std::size_t kBootloaderSlot = 0;
inline constexpr std::size_t kProgramSlot = 1;
inline constexpr std::size_t kFirstFlashSlot = 2;  // flash module j lives in slot j + 2

struct ImageSlot {
    std::uint8_t* buffer = nullptr;   // reserved at start-up; contents undefined until a file is read
    std::uint32_t capacity = 0;       // largest image the slot can hold
    std::uint32_t ImageTag = 0;       // last four bytes of the file last read into the buffer
    std::uint32_t payloadLength = 0;  // leading bytes sent to the tester; set only by a file that passed
    std::uint32_t loadedSize = 0;     // bytes actually read into the buffer (0: nothing read yet)
    // True while the buffer holds an image that passed its checksum at loadedSize.
    // The update engine sends only such images.
    bool holdsValidImage = false;
    // The checksum verdict is kept per (loaded bytes, size): see the folder scan.
    std::uint32_t verdictSize = 0;
    bool verdictKnown = false;
    bool verdictPassed = false;
};

} // namespace tolvane
