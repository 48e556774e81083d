#pragma once
// What the front end that runs the service cycle hears of its jobs besides
// what the job sink shows: when an update pass or a log job that took its
// request begins, and, after the job, its outcome (a pass ended, a log job
// ended), and who holds a tester this program could not claim after each
// poll. The window implements it for its status line and its close
// question; the command line reads the outcomes its calls hand back and
// needs none.
//
// Every call comes from the thread that runs the cycle's jobs, after the
// sink's calls of the same job; an implementation that shows something on
// another thread hands it over itself.

#include <optional>

#include "device/TesterHolder.h"
#include "firmware/UpdateOutcome.h"
#include "servicelog/LogJobOutcome.h"

namespace tolvane {

enum class LogJobKind { Download, Report };

class JobObserver {
public:
    virtual ~JobObserver() = default;

    virtual void PassBegins() {}
    // Every pass, also one that found nothing due.
    virtual void PassEnded(const UpdateOutcome& outcome) = 0;
    // After each pass: the failed pass Auto mode waits after, nothing while
    // it does not wait.
    virtual void AutoModeHeld(const std::optional<UpdateOutcome>& failed) { (void)failed; }
    virtual void LogJobBegins(LogJobKind kind) { (void)kind; }
    // A download or report that took its request; nothing when the job
    // handed back no outcome.
    virtual void LogJobEnded(LogJobKind kind, const std::optional<LogJobOutcome>& outcome) = 0;
    // After each poll: who holds the tester, nothing when no other program does.
    virtual void HolderIs(const std::optional<TesterHolder>& holder) = 0;
};

} // namespace tolvane
