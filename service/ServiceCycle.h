#pragma once
// The jobs' thread's loop of a run: reset the identity once, then poll the
// connection, scan the firmware folder and, while a tester is identified,
// run the update pass, the log download and the service report; pause
// 300 ms; repeat until the run's keepRunning drops, then raise it again and
// return. The one job table of a run (ProductJobs) is built here, in
// service/: the window and the tests run the same table.
//
// Jobs' thread only (the window's worker).

#include <functional>

#include "common/JobSink.h"
#include "service/CycleInputs.h"
#include "service/JobObserver.h"
#include "service/ServiceRun.h"

namespace tolvane {

// A job may carry its own state (the served tester, the holder's notice), so
// it is any callable, not only a free function. It reports through the sink.
using ServiceJob = std::function<void(JobSink& sink)>;

// The jobs the cycle runs. The cycle only reads the table, by reference: no
// job is copied per cycle.
struct ServiceJobs {
    ServiceJob ResetIdentity;
    ServiceJob PollConnection;
    ServiceJob ScanFirmwareFolder;
    ServiceJob RunUpdatePass;
    ServiceJob LogDownloadJob;
    ServiceJob ServiceReportJob;
};

// The product's jobs on the run's tester session and images: the served
// tester's rule around every poll, each job's request built from inputs and
// the run's requests just before it, each job's record kept in the service
// history, and each job's outcome handed to observer after it. run, inputs
// and observer must outlive the table.
ServiceJobs ProductJobs(ServiceRun& run, const CycleInputs& inputs, JobObserver& observer);

// Returns 0 once run.keepRunning was found dropped (after raising it again).
// Whether the run's tester is identified decides whether the three tester
// jobs run; each cycle asks for the identity's refresh.
unsigned ServiceCycle(ServiceRun& run, JobSink& sink, const ServiceJobs& jobs);

} // namespace tolvane
