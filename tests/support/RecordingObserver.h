#pragma once
// A JobObserver for tests: keeps what the run's job table told it, in order.
// Written by the jobs' thread; read by the test after the jobs have run (or
// under its own synchronisation).

#include <optional>
#include <vector>

#include "service/JobObserver.h"

namespace tolvane::testing {

class RecordingObserver : public JobObserver {
public:
    void PassBegins() override { ++passesBegun; }
    void PassEnded(const UpdateOutcome& outcome) override { passes.push_back(outcome); }
    void AutoModeHeld(const std::optional<UpdateOutcome>& failed) override { held = failed; }
    void LogJobBegins(LogJobKind kind) override { logJobsBegun.push_back(kind); }
    void LogJobEnded(LogJobKind kind, const std::optional<LogJobOutcome>& outcome) override
    {
        logJobs.push_back({kind, outcome});
    }
    void HolderIs(const std::optional<TesterHolder>& holder) override { lastHolder = holder; }

    struct LogJob {
        LogJobKind kind;
        std::optional<LogJobOutcome> outcome;
    };
    int passesBegun = 0;
    std::vector<UpdateOutcome> passes;
    std::vector<LogJobKind> logJobsBegun;
    std::vector<LogJob> logJobs;
    std::optional<TesterHolder> lastHolder;
    std::optional<UpdateOutcome> held;  // as the last pass left Auto mode
};

} // namespace tolvane::testing
