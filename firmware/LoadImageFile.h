#pragma once
// Loads one image file into its slot's buffer, but only when the file's tag
// (its last four bytes) differs from the tag of what the buffer holds; an
// unchanged file is opened only to learn its size and tag.
//
// Worker thread only (it writes the slot).

#include <chrono>
#include <cstdint>
#include <string>

#include "common/ImageSlot.h"
#include "firmware/ImageTrailer.h"

namespace tolvane {

enum class LoadResult {
    Read,        // read into the buffer; the slot's tag and loaded size are the file's
    Unchanged,   // same tag as the slot's: buffer and tag left as they are
    TooLarge,    // larger than the slot's capacity: nothing touched
    TooShort,    // shorter than the trailer of its kind: nothing touched
    Unreadable,  // cannot be opened, or reading failed (then the slot holds no image any more)
};

struct LoadedFile {
    LoadResult result = LoadResult::Unreadable;
    std::uint32_t size = 0;  // the file's size; valid for Read, Unchanged and TooShort
    int error = 0;           // Unreadable: errno of the call that failed; 0 for no regular file or a file cut short
};

// A file is read when its tag differs from the slot's ImageTag, or when the
// slot holds nothing yet. Never writes past the slot's capacity.
// A file that has settled (not changed for settleTime, the run's
// fileSettleTime) and keeps its device, inode, size and times is taken as
// unchanged without being opened.
LoadedFile LoadImageFile(const std::string& path, ImageKind kind, ImageSlot& slot,
                         std::chrono::nanoseconds settleTime);

} // namespace tolvane
