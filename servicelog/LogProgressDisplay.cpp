#include "servicelog/LogProgressDisplay.h"

#include "common/DisplayFormat.h"
#include "common/ServiceState.h"

namespace tolvane {

void ShowLogDone(CPanelData& dlg)
{
    dlg.SetText(&PanelValues::m_LogProgressText, kDoneText);
    ServiceState.PanelUpdateRequest.Raise();
    PauseWorker(dlg.Run(), kLogDoneShownFor);
}

void ClearLogProgress(CPanelData& dlg)
{
    dlg.SetText(&PanelValues::m_LogProgressText, "");
    ServiceState.LogProgress.Store(0);
    ServiceState.PanelUpdateRequest.Raise();
}

} // namespace tolvane
