#pragma once
// A command line's run on a bench of virtual testers (InProcessTesters.h),
// with its service history in the folder. For the tests of the update of
// several testers and of the update station.
//
// The test's thread sets it up; the run's threads use the bus.

#include "cli/CliRun.h"
#include "tests/support/InProcessTesters.h"

namespace tolvane::testing {

class InProcessBench : public InProcessTesters {
public:
    explicit InProcessBench(unsigned count) : InProcessTesters(count) {}

    // A run on backend (the bus, or a wrapper around it) that writes nowhere
    // yet and takes no real pauses; its history is in the folder, its stop
    // flag is keepRunning.
    cli::CliSystem System(HidBackend& backend)
    {
        cli::CliSystem system;
        system.backend = &backend;
        system.settingsFile = folder.Path() / "no-settings.INI";
        system.currentFolder = folder.Path().string();
        system.historyFolder = HistoryFolder();
        system.keepRunning = &keepRunning;
        system.run.pacer = [](Milliseconds) {};
        return system;
    }
};

} // namespace tolvane::testing
