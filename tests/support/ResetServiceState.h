#pragma once
// Puts the process-wide ServiceState back to its start value (zero) between
// tests, benchmark runs and fuzz inputs. Keeps the slots' buffers and
// capacities, which belong to start-up. Call while no worker runs.

#include "common/ServiceState.h"

namespace tolvane::testing {

inline void ResetServiceState()
{
    SharedState& s = ServiceState;
    for (SharedByte* b : {&s.RunningFlag, &s.Connected, &s.RefreshRequest, &s.HwRevision, &s.UpdateRequest,
                          &s.UpdateLatch, &s.LogRequest, &s.ReportRequest, &s.LogAvailable, &s.LogButtonsLive,
                          &s.PanelUpdateRequest, &s.CloseRequest, &s.BootloaderProgress, &s.ProgramProgress,
                          &s.FlashProgress, &s.LogProgress}) {
        b->Clear();
    }
    s.DotCount.Store(0);
    s.CloseState.Store(0);
    s.DeviceVersions = {};
    s.FileVersions = {};
    for (ImageSlot& slot : s.Slots) {
        ImageSlot fresh;
        fresh.buffer = slot.buffer;
        fresh.capacity = slot.capacity;
        slot = fresh;
    }
    s.ProgramFolder.fill(0);
}

} // namespace tolvane::testing
