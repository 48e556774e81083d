#pragma once
// The bench's look at the bus, as often as a window polls its tester: which
// testers arrived and left (status/StationArrivals.h: a tester is known by its
// USB port, followed through its own restart during a pass), which of them
// another program holds (read without claiming it: a panel opened for a row
// holds its tester, and the bench never turns it away), each free tester's
// identity and versions (claimed for a moment when it arrives and whenever it
// is free again after a hold or a pass), and the firmware folder's versions,
// scanned while no pass of the bench runs. What it finds goes into the rows
// and their event lines. A tester a pass of this program holds is never
// opened here.
//
// One thread: the bench's look. UseFolder: any thread.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/BenchRows.h"
#include "common/ImageSlot.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "status/StationArrivals.h"

namespace tolvane {

class HidBackend;

class BenchLook {
public:
    // images: reserved by the caller (service/Startup.h), for the folder's
    // versions alone. All must outlive the look.
    BenchLook(HidBackend& backend, RunContext& run, const SharedByte& keepRunning, BenchRows& rows,
              FirmwareImages& images);

    // The folder whose versions the due counts are taken against.
    void UseFolder(std::string folder);

    // What the bench's passes are doing while the look looks.
    enum class Passes {
        None,       // the look reads every free tester it has not read
        UpdateAll,  // "Alle aktualisieren"'s lanes are opening testers: none is read now
        Automatic,  // the station serves each arrival first: only served testers are read
    };

    // One look. A tester that leaves during its pass (its restart) keeps its
    // row until the pass has ended.
    void Look(Passes passes);

private:
    void Identify(const Arrival& arrival);
    std::string Folder() const;

    HidBackend& backend_;
    RunContext& run_;
    const SharedByte& keepRunning_;
    BenchRows& rows_;
    FirmwareImages& images_;
    StationArrivals book_;  // the testers on the bus, by arrival
    std::set<std::string> unread_;  // keys whose identity is to be read once they are free
    mutable std::mutex folderMutex_;  // guards folder_
    std::string folder_;
};

} // namespace tolvane
