#include "servicelog/LogProgressDisplay.h"

#include "app/DisplayFormat.h"
#include "app/ServiceState.h"

namespace tolvane {

void ShowLogDone(CPanelData& dlg)
{
    dlg.SetText(&PanelValues::m_LogProgressText, kDoneText);
    ServiceState.PanelUpdateRequest.Raise();
    PauseWorker(kLogDoneShownFor);
}

void ClearLogProgress(CPanelData& dlg)
{
    dlg.SetText(&PanelValues::m_LogProgressText, "");
    ServiceState.LogProgress.Store(0);
    ServiceState.PanelUpdateRequest.Raise();
}

} // namespace tolvane
