#pragma once
// One image file's verdict and versions, as the folder scan takes them: load
// the file into a slot (only when its tag changed), refuse it by its size,
// check its checksum and decode its trailer. The folder scan and the folder
// check both judge files through this, so they never disagree about a file.
//
// Whichever thread owns the slot: the worker for the scan's slots, the caller
// for a slot of its own.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/ImageSlot.h"
#include "firmware/ImageTrailer.h"

namespace tolvane {

enum class ImageVerdict {
    Valid,               // passes its checksum; its trailer gives payload and versions
    ChecksumFails,
    ShorterThanTrailer,  // too short to hold the trailer of its kind
    LargerThanSlot,      // larger than the slot's capacity: never read
    Unreadable,          // cannot be opened or read
};

struct JudgedImage {
    ImageVerdict verdict = ImageVerdict::Unreadable;
    std::uint32_t size = 0;               // the file's size when it was read or found unchanged
    std::optional<ImageTrailer> trailer;  // Valid only
    int error = 0;                        // Unreadable: the system's reason (errno), 0 when unknown
};

// Loads the file into the slot as LoadImageFile does and judges what the slot
// then holds. Sets the slot's holdsValidImage for a file that was read or found
// unchanged; leaves payload length and version words to the caller.
// settleTime: as LoadImageFile's.
JudgedImage JudgeImageFile(const std::string& path, ImageKind kind, ImageSlot& slot,
                           std::chrono::nanoseconds settleTime);

} // namespace tolvane
