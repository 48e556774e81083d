#pragma once
// The window's own controls for headless tests of the timer and the close
// handshake: records what the tick asked of them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "app/WindowTick.h"

namespace tolvane::testing {

class RecordingControls : public WindowControls {
public:
    std::map<JobButton, bool> enabled;
    std::map<ProgressBar, std::uint8_t> progress;
    int transfers = 0;
    bool timerStopped = false;
    std::atomic<bool> ended{false};
    std::function<void()> onTransfer;

    void EnableButtonNow(JobButton button, bool enable) override { enabled[button] = enable; }
    void SetProgressPosition(ProgressBar bar, std::uint8_t value) override { progress[bar] = value; }
    void TransferToControls() override
    {
        ++transfers;
        if (onTransfer) {
            onTransfer();
        }
    }
    void StopTimer() override { timerStopped = true; }
    void EndDialog() override { ended = true; }
};

} // namespace tolvane::testing
