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

    // One look; passesRunning: a pass of the bench runs now (the folder is
    // not scanned under it). The arrivals and departures it found.
    std::vector<StationChange> Look(bool passesRunning);

    // The station's book: which arrival is due for a pass.
    StationArrivals& Book() { return book_; }
    // A pass on key ended: its tester is read again once it is free.
    void PassEnded(const std::string& key, PassEnd end);

private:
    void Identify(const Arrival& arrival);
    std::string Folder() const;

    HidBackend& backend_;
    RunContext& run_;
    const SharedByte& keepRunning_;
    BenchRows& rows_;
    FirmwareImages& images_;
    StationArrivals book_;
    std::set<std::string> unread_;  // keys whose identity is to be read once they are free
    mutable std::mutex folderMutex_;  // guards folder_
    std::string folder_;
};

} // namespace tolvane
