#include "servicelog/LogJobOutcome.h"

#include <utility>

namespace tolvane {

namespace {
constexpr const char* kNoCaption = "";
} // namespace

LogJobOutcome FailedAt(JobSink& sink, LogJobOutcome outcome, LogJobStep step, std::string message)
{
    if (step >= LogJobStep::ReadLog) {
        sink.PhaseEnded(ProgressRow::Log, PhaseEnd::Failed);
    }
    if (!message.empty()) {
        sink.Notice(message, kNoCaption);
    }
    outcome.end = LogJobEnd::Failed;
    outcome.failedStep = step;
    outcome.message = std::move(message);
    return outcome;
}

} // namespace tolvane
