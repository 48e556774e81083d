#pragma once
// What one update pass is asked to do, built by the front end before the pass:
// the window from its controls (on its own thread), the command line from its
// options. The pass reads nothing else of the front end's choices.
//
// Plain data.

#include <cstdint>
#include <string>

#include "firmware/UpdateDecisions.h"

namespace tolvane {

struct UpdateRequest {
    UpdateChoices choices;
    // "BootLoader NS": a tester below the self-restarting revision is told to
    // restart after its bootloader (the window always has it ticked).
    bool bootloaderNs = true;
    // The flash module chosen in the list: the one that a manual pass with the
    // flash row ticked sends, and the one shown again after the pass.
    int flashSelection = 0;
    // The firmware folder, scanned again before each flash module is sent.
    std::string firmwareFolder;
};

} // namespace tolvane
