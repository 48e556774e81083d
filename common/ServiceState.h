#pragma once
// The process-wide state that the window thread and the worker share.
//
// Every flag and progress value is a SharedByte (release store, acquire load);
// each has one raising side and one clearing side, see the comments. The version
// records and image slots are touched by the worker only (and by start-up before
// the worker exists / after it has ended), so they are plain data. The device
// object and its frames are the device layer's (device/Commands.h).

#include <array>
#include <cstdint>

#include "common/ImageSlot.h"
#include "common/SharedByte.h"
#include "common/VersionSet.h"

namespace tolvane {

inline constexpr std::size_t kProgramFolderCapacity = 1024;  // holds at most 1023 characters

struct SharedState {
    // Control flags and requests.
    SharedByte RunningFlag;         // 1 while the worker may go on; window drops it, worker sets it back last
    SharedByte Connected;           // worker: a tester is known to be attached
    SharedByte RefreshRequest;      // worker: next poll re-reads identity and versions
    SharedByte HwRevision;          // worker: 0 = no tester identified, else >= 4
    SharedWord DotCount;            // worker: dots after "Nicht verbunden", 0..10
    SharedByte UpdateRequest;       // window raises ("Update:"), worker clears
    SharedByte UpdateLatch;         // worker only: the request one update pass works with
    SharedByte LogRequest;          // window raises (log file confirmed), worker clears
    SharedByte ReportRequest;       // window raises ("Druckbericht"), worker clears
    SharedByte LogAvailable;        // worker: last log-size query succeeded with size > 0
    SharedByte LogButtonsLive;      // worker: timer drives the log buttons from LogAvailable
    SharedByte PanelUpdateRequest;  // worker raises after writing panel data, window clears
    SharedByte CloseRequest;        // window: close asked for; never cleared
    SharedWord CloseState;          // window only: 0 open, 1 stopping, 2 closing

    // Progress, whole percent (values above 100 can occur and show as a full bar).
    SharedByte BootloaderProgress;
    SharedByte ProgramProgress;
    SharedByte FlashProgress;
    SharedByte LogProgress;

    // Worker-only records.
    VersionSet DeviceVersions;
    VersionSet FileVersions;
    std::array<ImageSlot, kImageSlotCount> Slots;

    // Folder of the executable with its trailing separator; set once at start-up.
    std::array<char, kProgramFolderCapacity> ProgramFolder{};
};

extern SharedState ServiceState;

} // namespace tolvane
