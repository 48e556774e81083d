#include "service/AutoPassHold.h"

#include "history/HistoryRecords.h"

namespace tolvane {

ImagesStamp StampOf(const FirmwareImages& images)
{
    ImagesStamp stamp;
    for (std::size_t i = 0; i < kImageSlotCount; ++i) {
        const ImageSlot& slot = images.Slots[i];
        stamp[i] = SlotStamp{slot.holdsValidImage, slot.ImageTag, slot.payloadLength, slot.fileName, slot.fileSize};
    }
    return stamp;
}

bool AutoPassHold::AutoAllowed(const AutoPassView& view)
{
    if (failed_ && (!view.autoMode || view.autoTicked || view.images != imagesAtFailure_)) {
        failed_.reset();
    }
    return !failed_ || view.manualRequest;
}

void AutoPassHold::PassEnded(const UpdateOutcome& outcome, const ImagesStamp& images)
{
    if (outcome.end == UpdateEnd::Done) {
        failed_.reset();
    } else if (outcome.end == UpdateEnd::Failed && UpdatePassStartedAPhase(outcome)) {
        failed_ = outcome;
        imagesAtFailure_ = images;
    }
}

} // namespace tolvane
