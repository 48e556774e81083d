#pragma once
// Puts the process-wide ServiceState back to its start value (zero) between
// tests, benchmark runs and fuzz inputs. Call while no worker runs.

#include "service/ServiceState.h"

namespace tolvane::testing {

inline void ResetServiceState()
{
    SharedState& s = ServiceState;
    for (SharedByte* b : {&s.RunningFlag, &s.UpdateRequest, &s.LogRequest, &s.ReportRequest, &s.CloseRequest}) {
        b->Clear();
    }
    s.CloseState.Store(0);
    s.ProgramFolder.fill(0);
}

} // namespace tolvane::testing
