#pragma once
// The worker thread's loop: reset the panel once, then poll the connection,
// scan the firmware folder and, while a tester is identified, run the update
// pass, the log download and the service report; pause 300 ms; repeat until
// the close handshake drops RunningFlag, then set it back to 1 and return.
//
// Worker thread only.

#include <functional>

#include "common/PanelData.h"

namespace tolvane {

// A job may carry its own state (a recorder, a step counter), so it is any
// callable, not only a free function.
using ServiceJob = std::function<void(CPanelData& dlg)>;

// The jobs the cycle runs. The product uses ProductJobs(); tests put recorders
// in their place. The cycle only reads the table, by reference: no job is
// copied per cycle.
struct ServiceJobs {
    ServiceJob ResetIdentity;
    ServiceJob PollConnection;
    ServiceJob ScanFirmwareFolder;
    ServiceJob RunUpdatePass;
    ServiceJob LogDownloadJob;
    ServiceJob ServiceReportJob;
};

const ServiceJobs& ProductJobs();

// The worker thread's function; returns 0 once RunningFlag was found dropped.
unsigned ServiceCycle(CPanelData& dlg, const ServiceJobs& jobs = ProductJobs());

} // namespace tolvane
