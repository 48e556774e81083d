#pragma once
// How both log jobs finish on the panel: "Fertig" shown for a moment, then the
// log progress text and bar emptied.
//
// The thread that runs the session's jobs.

#include "common/Pacing.h"
#include "common/PanelData.h"
#include "device/TesterSession.h"

namespace tolvane {

// How long "Fertig" stays before the progress is cleared.
inline constexpr Milliseconds kLogDoneShownFor{500};

// "Fertig" into m_LogProgressText, a panel update, then the pause.
void ShowLogDone(CPanelData& dlg);

// m_LogProgressText emptied, the session's LogProgress 0, a panel update.
void ClearLogProgress(TesterSession& session, CPanelData& dlg);

} // namespace tolvane
