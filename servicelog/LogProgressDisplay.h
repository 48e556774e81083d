#pragma once
// How both log jobs finish the phase of the log's transfer and its progress
// row: done ("Fertig" shown for a moment) or stopped, then the row emptied.
// A failure ends it through FailedAt (servicelog/LogJobOutcome.h).
//
// The thread that runs the session's jobs.

#include "common/JobSink.h"
#include "common/Pacing.h"

namespace tolvane {

// How long "Fertig" stays before the progress is cleared.
inline constexpr Milliseconds kLogDoneShownFor{500};

// The log's phase ended done ("Fertig" in its row), shown, then the pause.
void ShowLogDone(JobSink& sink);

// The log's phase ended by a stop.
void EndLogStopped(JobSink& sink);

// The log progress row emptied, shown.
void ClearLogProgress(JobSink& sink);

} // namespace tolvane
