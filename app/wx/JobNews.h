#pragma once
// What the window hears from its worker besides the panel data: whether an
// update pass or a log job is running, the flash module the pass is sending,
// who holds a tester this program could not claim, and the outcome of each
// job that did something. The status line and the close question are made
// from it on the window thread.
//
// Threads: the Begin/End/HolderIs/FlashModuleShown calls come from the
// worker (the dialog's JobObserver, which the run's job table tells); Now and TakeFinished from the
// window thread. One mutex guards everything; nobody waits while holding it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/TesterHolder.h"
#include "firmware/UpdateOutcome.h"
#include "service/JobObserver.h"
#include "servicelog/LogJobOutcome.h"

namespace tolvane::wx {

struct FinishedPass {
    UpdateOutcome outcome;
};
struct FinishedLogJob {
    LogJobKind kind = LogJobKind::Download;
    LogJobOutcome outcome;
};
using FinishedJob = std::variant<FinishedPass, FinishedLogJob>;

// The worker's activity as the window sees it at one moment.
struct JobActivity {
    bool passRunning = false;
    // The passes begun so far, so one that has ended and the next one (the
    // worker begins one in every cycle) are told apart between two looks.
    std::uint64_t passesBegun = 0;
    // The flash module the running pass has shown on the panel (it is being
    // sent, or its phase is at its end); nothing outside a flash phase.
    std::optional<std::uint8_t> passFlashModule;
    std::optional<LogJobKind> logJob;  // a download or report that took its request
    std::optional<TesterHolder> holder;
    // The failed pass Auto mode waits after on this tester; nothing while
    // it does not wait.
    std::optional<UpdateOutcome> autoHeld;
};

// A message box of a log job held back until the job's outcome can add the
// file's path and the system's reason to it.
struct HeldBox {
    std::string text;
    std::string caption;
};

class JobNews {
public:
    // --- worker ---
    void PassBegins();
    void PassEnded(std::optional<UpdateOutcome> outcome);  // nothing: no outcome to tell
    void FlashModuleShown(int index);
    void LogJobBegins(LogJobKind kind);
    // Gives the box held back during the job, if any.
    std::optional<HeldBox> LogJobEnded(LogJobKind kind, std::optional<LogJobOutcome> outcome);
    // Holds back the box when a log job runs and the box says a file failed;
    // true when it was held.
    bool HoldFileFailureBox(const std::string& text, const std::string& caption);
    void HolderIs(std::optional<TesterHolder> holder);
    void AutoModeHeld(std::optional<UpdateOutcome> failed);

    // --- window thread ---
    JobActivity Now() const;
    std::vector<FinishedJob> TakeFinished();

private:
    mutable std::mutex mutex_;  // guards activity_ and finished_
    JobActivity activity_;
    std::vector<FinishedJob> finished_;
    std::optional<HeldBox> held_;
};

} // namespace tolvane::wx
