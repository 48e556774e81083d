#pragma once
// A bench of virtual testers on one in-process bus (a claim per tester, as
// real nodes have), serial numbers 4711 and up, each installing from a
// firmware folder that holds a flash.fls and a flash.bmw image; and a command
// line's run on it, with its service history in the folder. For the tests of
// the update of several testers and of the update station.
//
// The test's thread sets it up; the run's threads use the bus.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "common/SharedByte.h"
#include "history/HistoryFile.h"
#include "history/ServiceHistory.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/ImageFiles.h"

namespace tolvane::testing {

class InProcessBench {
public:
    static constexpr std::uint32_t kFirstSerial = 4711;

    explicit InProcessBench(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            testers.push_back(std::make_unique<tester::VirtualTester>());
            testers.back()->identity().serialNumber = kFirstSerial + i;
            testers.back()->SetCatalogFolder(folder.Path().string());
            hid.Attach(*testers.back());
        }
        folder.Write("a.bmw", FlashImage(bmw, 101));
        folder.Write("a.fls", FlashImage(fls, 102));
    }
    // A run on backend (the bus, or a wrapper around it) that writes nowhere
    // yet and takes no real pauses; its history is in the folder, its stop
    // flag is keepRunning.
    cli::CliSystem System(HidBackend& backend)
    {
        cli::CliSystem system;
        system.backend = &backend;
        system.settingsFile = folder.Path() / "no-settings.INI";
        system.currentFolder = folder.Path().string();
        system.historyFolder = folder.Path() / "state";
        system.keepRunning = &keepRunning;
        system.run.pacer = [](Milliseconds) {};
        return system;
    }

    std::vector<HistoryRecord> Records() const
    {
        std::vector<HistoryRecord> records;
        for (const std::string& line : ReadHistoryLines(folder.Path() / "state").lines) {
            records.push_back(DecodeHistoryRecord(line).value_or(HistoryRecord{}));
        }
        return records;
    }

    ImageFolder folder;
    const Bytes bmw = PatternPayload(3000, 7);
    const Bytes fls = PatternPayload(2000, 9);
    std::vector<std::unique_ptr<tester::VirtualTester>> testers;
    tester::InProcessHid hid{tester::InProcessHid::Claims::OnePerTester};
    SharedByte keepRunning;  // the run's stop flag, dropped as the signal handler would
};

} // namespace tolvane::testing
