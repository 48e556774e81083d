#include "app/WindowTick.h"

#include "service/ServiceState.h"

namespace tolvane {

namespace {
enum CloseStates : std::uint32_t { kOpen = 0, kStopping = 1, kClosing = 2 };
}

bool CloseHandshake::OnCloseAsked()
{
    ServiceState.CloseRequest.Raise();
    return ServiceState.CloseState.Load() == kClosing;
}

void CloseHandshake::Step(WindowControls& controls)
{
    SharedState& s = ServiceState;
    switch (s.CloseState.Load()) {
    case kOpen:
        s.RunningFlag.Clear();
        s.CloseState.Store(kStopping);
        break;
    case kStopping:
        // The worker sets RunningFlag back to 1 as its last act.
        if (s.RunningFlag.Load() == 1 || !workerStarted_) {
            controls.StopTimer();
            s.CloseState.Store(kClosing);
            if (OnCloseAsked()) {
                controls.EndDialog();
            }
        }
        break;
    default:
        break;
    }
}

void CloseHandshake::DriveControlsAndHandshake(WindowControls& controls, CPanelData& panel,
                                               const TesterSession& tester)
{
    SharedState& s = ServiceState;
    const bool logAvailable = tester.LogAvailable.IsRaised();
    if (tester.LogButtonsLive.IsRaised()) {
        controls.EnableButtonNow(JobButton::Report, logAvailable);
        controls.EnableButtonNow(JobButton::ReadLog, logAvailable);
    }
    if (s.CloseRequest.Load() == 1) {
        Step(controls);
        if (s.CloseState.Load() == kClosing) {
            return;  // the dialog has ended; its controls are going away
        }
    }
    controls.SetProgressPosition(ProgressBar::Bootloader, panel.Progress(ProgressRow::Bootloader));
    controls.SetProgressPosition(ProgressBar::Flash, panel.Progress(ProgressRow::Flash));
    controls.SetProgressPosition(ProgressBar::Program, panel.Progress(ProgressRow::Program));
    controls.SetProgressPosition(ProgressBar::Log, panel.Progress(ProgressRow::Log));
    controls.EnableButtonNow(JobButton::ReadLog, tester.LogAvailable.IsRaised());
    // Taken before the transfer: a request raised meanwhile is served next tick.
    if (panel.TakePanelUpdateRequest()) {
        controls.TransferToControls();
    }
}

} // namespace tolvane
