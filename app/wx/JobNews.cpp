// GCC 12 at -O3 takes the optional members of an outcome moved through the
// list's variant for uninitialised (a false positive); nothing here reads
// uninitialised memory.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "app/wx/JobNews.h"

#include "common/VersionSet.h"
#include "servicelog/LogMessages.h"

namespace tolvane::wx {

void JobNews::PassBegins()
{
    std::lock_guard lock(mutex_);
    activity_.passRunning = true;
    ++activity_.passesBegun;
    activity_.passFlashModule.reset();
}

void JobNews::PassEnded(std::optional<UpdateOutcome> outcome)
{
    std::lock_guard lock(mutex_);
    activity_.passRunning = false;
    activity_.passFlashModule.reset();
    // The activity is cleared in every case, but a pass with nothing due leaves no entry for the
    // window.
    if (outcome && outcome->end != UpdateEnd::NothingDue) {
        finished_.push_back(FinishedPass{std::move(*outcome)});
    }
}

void JobNews::AutoModeHeld(std::optional<UpdateOutcome> failed)
{
    std::lock_guard lock(mutex_);
    activity_.autoHeld = std::move(failed);
}

void JobNews::FlashModuleShown(int index)
{
    std::lock_guard lock(mutex_);
    // Selections outside a pass are ignored, and the range is checked before the index is narrowed
    // to 8 bits; -1 changes nothing.
    if (activity_.passRunning && index >= 0 && static_cast<std::size_t>(index) < kFlashModuleCount) {
        activity_.passFlashModule = static_cast<std::uint8_t>(index);
    }
}

void JobNews::LogJobBegins(LogJobKind kind)
{
    std::lock_guard lock(mutex_);
    activity_.logJob = kind;
}

std::optional<HeldBox> JobNews::LogJobEnded(LogJobKind kind, std::optional<LogJobOutcome> outcome)
{
    std::lock_guard lock(mutex_);
    // Clearing the job and queueing its outcome share one lock, so a window that sees the job gone
    // can already fetch any outcome given.
    activity_.logJob.reset();
    if (outcome) {
        finished_.push_back(FinishedLogJob{kind, std::move(*outcome)});
    }
    std::optional<HeldBox> held;
    // The swap empties held_, so a later job cannot return this box again.
    held.swap(held_);
    return held;
}

bool JobNews::HoldFileFailureBox(const std::string& text, const std::string& caption)
{
    // The two open failures must match exactly; rfind at position 0 tests only for a prefix, so a
    // write failure may carry further text.
    const bool fileFailure = text == kCantOpenLogFileMessage || text == kCantOpenReportMessage ||
                             text.rfind(kCantWriteFileMessage, 0) == 0;
    std::lock_guard lock(mutex_);
    if (!activity_.logJob || !fileFailure) {
        return false;
    }
    // A second failure in the same job replaces the box held before.
    held_ = HeldBox{text, caption};
    return true;
}

void JobNews::HolderIs(std::optional<TesterHolder> holder)
{
    std::lock_guard lock(mutex_);
    activity_.holder = std::move(holder);
}

JobActivity JobNews::Now() const
{
    std::lock_guard lock(mutex_);
    return activity_;
}

std::vector<FinishedJob> JobNews::TakeFinished()
{
    std::lock_guard lock(mutex_);
    std::vector<FinishedJob> taken;
    // Swapping hands over each outcome once, in order of completion, and keeps the lock short.
    taken.swap(finished_);
    return taken;
}

} // namespace tolvane::wx
