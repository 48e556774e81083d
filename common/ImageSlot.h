#pragma once
// One of the fifteen image slots: a buffer reserved once at start-up and the
// facts about the image file last read into it. Written by the folder scan and
// read by the update engine, both on the worker thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/FileIdentity.h"
#include "common/ImageSignatures.h"
#include "common/VersionSet.h"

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
    // The file whose size and tag the slot last took, once it had settled: while
    // it keeps this identity the scan need not open it again.
    FileIdentity fileIdentity;
    bool fileIdentityKnown = false;
    // The file whose valid image the buffer holds, as the scan took it: its
    // path and size (the tag is its checksum word). Empty while the buffer
    // holds no valid image. What the service history names as sent.
    std::string fileName;
    std::uint32_t fileSize = 0;
    // The signature verdict on the buffer's bytes, while the folder asks for
    // signed images.
    SlotSignature signature;
};

// The image files of the firmware folder as the last scan took them: the
// fifteen slots (buffers reserved once at start-up) and the versions their
// files carry. One set serves every tester of the run. Written by the folder
// scan, read by the update pass, both on the thread that runs the jobs.
struct FirmwareImages {
    std::array<ImageSlot, kImageSlotCount> Slots;
    VersionSet FileVersions;
    FolderSignatures Signatures;
};

} // namespace tolvane
