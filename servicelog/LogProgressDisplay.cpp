/*
 * Puts the end of a log job on the panel; ShowLogDone has to come before ClearLogProgress.
 */
#include "servicelog/LogProgressDisplay.h"

#include "common/DisplayFormat.h"

namespace tolvane {

void ShowLogDone(CPanelData& dlg)
{
    dlg.SetText(&PanelValues::m_LogProgressText, kDoneText);
    dlg.RequestPanelUpdate();
    // Holds the caller here, so that a following clear does not wipe the text at once.
    PauseWorker(dlg.Run(), kLogDoneShownFor);
}

void ClearLogProgress(TesterSession& session, CPanelData& dlg)
{
    dlg.SetText(&PanelValues::m_LogProgressText, "");
    session.LogProgress.Store(0);
    dlg.RequestPanelUpdate();
}

} // namespace tolvane
