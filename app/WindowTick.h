#pragma once
// The window thread's share of the service cycle: what the 100 ms timer does
// on every tick with the panel's progress bars and update request, the tester
// session's log flags and ServiceState's close flags, and the close handshake that
// lets the window end only after the worker has left its loop.
//
// Window thread only. The wx dialog implements WindowControls and calls
// DriveControlsAndHandshake from its timer and OnCloseAsked from its close handler; tests
// drive both headless.

#include <cstdint>

#include "app/PanelData.h"
#include "device/TesterSession.h"

namespace tolvane {

enum class ProgressBar { Bootloader, Program, Flash, Log };

inline constexpr std::uint8_t kProgressFull = 100;

// Operations on the window's own controls, called on the window thread.
class WindowControls {
public:
    virtual ~WindowControls() = default;
    virtual void EnableButtonNow(JobButton button, bool enable) = 0;
    // Gets the raw progress value; values above 100 are the control's to clamp.
    virtual void SetProgressPosition(ProgressBar bar, std::uint8_t value) = 0;
    virtual void TransferToControls() = 0;  // the panel's members into the controls
    virtual void StopTimer() = 0;
    virtual void EndDialog() = 0;           // the modal run returns
};

class CloseHandshake {
public:
    // The window starts the worker and tells whether it runs. A worker that
    // never started cannot set RunningFlag back, so the handshake does not wait
    // for it.
    void WorkerStarted(bool started) { workerStarted_ = started; }

    // A close asked for (close box, Alt+F4, Escape, Enter, or the handshake itself).
    // Returns true when the dialog may end now.
    bool OnCloseAsked();

    // One tick of the 100 ms timer: the log buttons, the handshake's next step
    // while a close is asked for, the progress bars and the panel transfer.
    void DriveControlsAndHandshake(WindowControls& controls, CPanelData& panel, const TesterSession& tester);

private:
    void Step(WindowControls& controls);
    bool workerStarted_ = false;
};

} // namespace tolvane
