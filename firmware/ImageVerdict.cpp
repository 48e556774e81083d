#include "firmware/ImageVerdict.h"

#include "firmware/LoadImageFile.h"

namespace tolvane {

namespace {

// The checksum verdict depends only on the loaded bytes and the size: it is
// kept per slot and computed again only after a read or when the size changed,
// which spares re-summing up to 111 MB every 300 ms. Bytes beyond those loaded
// are never summed: a same-tag file grown past them fails.
bool ChecksumPasses(ImageSlot& slot, std::uint32_t size)
{
    if (!slot.verdictKnown || slot.verdictSize != size) {
        slot.verdictPassed = size <= slot.loadedSize && ImageChecksumPasses(slot.buffer, size);
        slot.verdictSize = size;
        slot.verdictKnown = true;
    }
    return slot.verdictPassed;
}

} // namespace

JudgedImage JudgeImageFile(const std::string& path, ImageKind kind, ImageSlot& slot,
                           std::chrono::nanoseconds settleTime)
{
    const LoadedFile file = LoadImageFile(path, kind, slot, settleTime);
    JudgedImage judged;
    judged.size = file.size;
    switch (file.result) {
    case LoadResult::TooLarge:
        judged.verdict = ImageVerdict::LargerThanSlot;
        return judged;
    case LoadResult::TooShort:
        judged.verdict = ImageVerdict::ShorterThanTrailer;
        return judged;
    case LoadResult::Unreadable:
        judged.verdict = ImageVerdict::Unreadable;
        judged.error = file.error;
        return judged;
    case LoadResult::Read:
    case LoadResult::Unchanged:
        break;
    }
    // ChecksumPasses keeps the size within the loaded bytes, so the trailer is too.
    if (ChecksumPasses(slot, file.size)) {
        judged.trailer = DecodeImageTrailer(kind, slot.buffer, file.size);
    }
    slot.holdsValidImage = judged.trailer.has_value();
    judged.verdict = judged.trailer ? ImageVerdict::Valid : ImageVerdict::ChecksumFails;
    return judged;
}

} // namespace tolvane
