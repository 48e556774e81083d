#include "servicelog/LogProgressDisplay.h"

#include "common/DisplayFormat.h"

namespace tolvane {

void ShowLogDone(JobSink& sink)
{
    sink.ShowProgress(ProgressRow::Log, kDoneText);
    sink.ShowChanges();
    PauseWorker(sink.Run(), kLogDoneShownFor);
}

void ClearLogProgress(TesterSession& session, JobSink& sink)
{
    sink.ShowProgress(ProgressRow::Log, "");
    session.LogProgress.Store(0);
    sink.ShowChanges();
}

} // namespace tolvane
