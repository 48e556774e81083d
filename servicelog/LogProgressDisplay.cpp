#include "servicelog/LogProgressDisplay.h"

namespace tolvane {

void ShowLogDone(JobSink& sink)
{
    sink.PhaseEnded(ProgressRow::Log, PhaseEnd::Done);
    sink.ShowChanges();
    PauseWorker(sink.Run(), kLogDoneShownFor);
}

void EndLogStopped(JobSink& sink) { sink.PhaseEnded(ProgressRow::Log, PhaseEnd::Stopped); }

void ClearLogProgress(JobSink& sink)
{
    sink.ClearLogProgress();
    sink.ShowChanges();
}

} // namespace tolvane
