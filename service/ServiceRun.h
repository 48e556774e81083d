#pragma once
// What the window program serves for its whole run: the firmware images of
// its folder, the session of its tester and the selector it was started for. Start-up reserves both before the
// dialog runs and releases them after it has ended; the dialog hands them to
// its worker's jobs and reads the session's progress on its timer.
//
// Main thread builds and releases it; in between, the worker owns the images
// and the session's job-thread members, the window thread reads the session's
// shared bytes.

#include <memory>
#include <optional>

#include "common/ImageSlot.h"
#include "device/TesterSelector.h"
#include "device/TesterSession.h"

namespace tolvane {

struct ServiceRun {
    FirmwareImages images;
    std::unique_ptr<TesterSession> session;
    // The one tester the window serves (tolvane --tester); nothing: the first
    // free one. Set before the dialog runs; read by both threads.
    std::optional<TesterSelector> tester;
};

} // namespace tolvane
