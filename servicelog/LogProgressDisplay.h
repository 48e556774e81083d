#pragma once
// How both log jobs finish their progress row: "Fertig" shown for a moment, then the
// log progress text and bar emptied.
//
// The thread that runs the session's jobs.

#include "common/JobSink.h"
#include "common/Pacing.h"
#include "device/TesterSession.h"

namespace tolvane {

// How long "Fertig" stays before the progress is cleared.
inline constexpr Milliseconds kLogDoneShownFor{500};

// "Fertig" in the log progress row, shown, then the pause.
void ShowLogDone(JobSink& sink);

// The log progress row emptied, the session's LogProgress 0, shown.
void ClearLogProgress(TesterSession& session, JobSink& sink);

} // namespace tolvane
