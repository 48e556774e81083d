#pragma once
// Whether Auto mode may start a pass on the run's tester. After a failed
// pass Auto mode waits, so the failure stays readable instead of being
// tried again at once in the next cycle. It goes on when something changed:
// the tester left (replugged, or another one is served), the folder's
// images changed, or the technician unticked or ticked Auto mode again. A
// press of "Update:" always runs its pass; a pass that is done ends the wait.
//
// Pure state of one run; the jobs' thread keeps and asks it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/ImageSlot.h"
#include "firmware/UpdateOutcome.h"

namespace tolvane {

// What of a slot's image a pass would send: a reloaded file differs here.
struct SlotStamp {
    bool valid = false;
    std::uint32_t tag = 0;
    std::uint32_t payloadLength = 0;
    std::string fileName;
    std::uint32_t fileSize = 0;
    bool operator==(const SlotStamp&) const = default;
};
using ImagesStamp = std::array<SlotStamp, kImageSlotCount>;
ImagesStamp StampOf(const FirmwareImages& images);

// What the cycle sees just before a pass.
struct AutoPassView {
    bool autoMode = false;       // Auto mode is ticked now
    bool autoTicked = false;     // Auto mode was ticked since the last look
    bool manualRequest = false;  // "Update:" was pressed for this pass
    ImagesStamp images;
};

class AutoPassHold {
public:
    // After a poll that found no tester: the next one is plugged in anew.
    void TesterLeft() { failed_.reset(); }
    // Before a pass: whether it may run as Auto mode asks (a pass held runs
    // only the technician's press, if any).
    bool AutoAllowed(const AutoPassView& view);
    void PassEnded(const UpdateOutcome& outcome, const ImagesStamp& images);
    // The failed pass Auto mode waits after; nothing while it does not wait.
    const std::optional<UpdateOutcome>& Failed() const { return failed_; }

private:
    std::optional<UpdateOutcome> failed_;
    ImagesStamp imagesAtFailure_{};
};

} // namespace tolvane
