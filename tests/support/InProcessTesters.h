#pragma once
// A bench of virtual testers on one in-process bus (a claim per tester, as
// real nodes have), serial numbers 4711 and up, each installing from a
// firmware folder that holds a flash.fls and a flash.bmw image, and a place
// in that folder for the service history. For the tests of the runs of
// several testers at once.
//
// The test's thread sets it up; the run's threads use the bus.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/SharedByte.h"
#include "history/HistoryFile.h"
#include "history/ServiceHistory.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/ImageFiles.h"

namespace tolvane::testing {

class InProcessTesters {
public:
    static constexpr std::uint32_t kFirstSerial = 4711;

    explicit InProcessTesters(unsigned count)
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

    // A tester pulled or plugged in while a run uses the bus.
    void Plug(unsigned index, bool in)
    {
        const std::unique_lock lock = hid.LockTester(*testers[index]);
        in ? testers[index]->Replug() : testers[index]->Unplug();
    }
    unsigned Sent(unsigned index, std::uint8_t code)
    {
        const std::unique_lock lock = hid.LockTester(*testers[index]);
        return testers[index]->CommandCount(code);
    }

    std::filesystem::path HistoryFolder() const { return folder.Path() / "state"; }

    std::vector<HistoryRecord> Records() const
    {
        std::vector<HistoryRecord> records;
        for (const std::string& line : ReadHistoryLines(HistoryFolder()).lines) {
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
