#pragma once
// The worker thread's loop: reset the panel once, then poll the connection,
// scan the firmware folder and, while a tester is identified, run the update
// pass, the log download and the service report; pause 300 ms; repeat until
// the close handshake drops RunningFlag, then set it back to 1 and return.
// Each job is bound to the run's tester session and images (ProductJobs).
//
// Worker thread only.

#include <functional>

#include "app/PanelData.h"
#include "service/ServiceRun.h"
#include "device/TesterSession.h"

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

// The product's jobs on the run's tester session and images, which must
// outlive the table.
ServiceJobs ProductJobs(ServiceRun& service);

// The worker thread's function; returns 0 once RunningFlag was found dropped.
// session: the tester the jobs serve (whether it is identified decides
// whether the three tester jobs run; each cycle asks for its refresh).
unsigned ServiceCycle(CPanelData& dlg, TesterSession& session, const ServiceJobs& jobs);

} // namespace tolvane
