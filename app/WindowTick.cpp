#include "app/WindowTick.h"

namespace tolvane {

bool CloseHandshake::OnCloseAsked()
{
    closeAsked_ = true;
    return state_ == CloseStage::Closing;
}

void CloseHandshake::Step(WindowControls& controls)
{
    switch (state_) {
    case CloseStage::Open:
        keepRunning_.Clear();
        state_ = CloseStage::Stopping;
        break;
    case CloseStage::Stopping:
        // The cycle raises keepRunning again as its last act.
        if (keepRunning_.Load() == 1 || !workerStarted_) {
            controls.StopTimer();
            state_ = CloseStage::Closing;
            if (OnCloseAsked()) {
                controls.EndDialog();
            }
        }
        break;
    case CloseStage::Closing: break;
    }
}

void CloseHandshake::DriveControlsAndHandshake(WindowControls& controls, CPanelData& panel,
                                               const TesterSession& tester)
{
    const bool logAvailable = tester.LogAvailable.IsRaised();
    if (tester.LogButtonsLive.IsRaised()) {
        controls.EnableButtonNow(JobButton::Report, logAvailable);
        controls.EnableButtonNow(JobButton::ReadLog, logAvailable);
    }
    if (closeAsked_) {
        Step(controls);
        if (state_ == CloseStage::Closing) {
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
