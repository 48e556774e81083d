#pragma once
// What the front end that runs the service cycle holds for its jobs: the
// technician's choices for the next update pass, the firmware folder and the
// chosen log file, as last stored from the controls. Read by the jobs'
// thread just before each job; no call waits for the window thread, so a
// cycle in which nothing changed costs the window nothing.
//
// Implemented by the window's model (app/PanelData.h); tests fill in their
// own. Any thread.

#include <string>

#include "firmware/UpdateRequest.h"

namespace tolvane {

class CycleInputs {
public:
    virtual ~CycleInputs() = default;

    // The pass's choices as shown now; whether it was asked for by hand is
    // the run's request (RunRequests::update), not the panel's.
    virtual UpdateRequest UpdateChoices() const = 0;
    virtual std::string FirmwareFolder() const = 0;
    virtual std::string LogPath() const = 0;
};

} // namespace tolvane
