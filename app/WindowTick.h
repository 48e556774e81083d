#pragma once
// The window thread's share of the service cycle: what the 100 ms timer does
// on every tick with the panel's progress bars and update request and the
// tester session's log flags, and the close handshake that lets the window
// end only after the worker has left its loop (the run's keepRunning
// dropped, then raised again by the cycle as its last act).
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
    enum class CloseStage { Open, Stopping, Closing };

    // keepRunning: the run's stop flag, which outlives the handshake.
    explicit CloseHandshake(SharedByte& keepRunning) : keepRunning_(keepRunning) {}

    // The window starts the worker and tells whether it runs. A worker that
    // never started cannot raise keepRunning again, so the handshake does not
    // wait for it.
    void WorkerStarted(bool started) { workerStarted_ = started; }

    // A close asked for (close box, Alt+F4, Escape, Enter, or the handshake itself).
    // Returns true when the dialog may end now.
    bool OnCloseAsked();
    // Whether a close was asked for (it is never taken back).
    bool CloseAsked() const { return closeAsked_; }
    // Open; Stopping: the run was told to stop, the worker has not left yet;
    // Closing: the dialog may end.
    CloseStage Stage() const { return state_; }

    // One tick of the 100 ms timer: the log buttons, the handshake's next step
    // while a close is asked for, the progress bars and the panel transfer.
    void DriveControlsAndHandshake(WindowControls& controls, CPanelData& panel, const TesterSession& tester);

private:
    void Step(WindowControls& controls);
    SharedByte& keepRunning_;
    bool workerStarted_ = false;
    bool closeAsked_ = false;
    CloseStage state_ = CloseStage::Open;
};

} // namespace tolvane
