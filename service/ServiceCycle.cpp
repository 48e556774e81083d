#include "service/ServiceCycle.h"

#include "common/Pacing.h"

namespace tolvane {

unsigned ServiceCycle(ServiceRun& run, JobSink& sink, const ServiceJobs& jobs)
{
    TesterSession& session = *run.session;
    jobs.ResetIdentity(sink);
    for (;;) {
        jobs.PollConnection(sink);
        jobs.ScanFirmwareFolder(sink);
        if (session.HwRevision.Load() != 0) {
            jobs.RunUpdatePass(sink);
            jobs.LogDownloadJob(sink);
            jobs.ServiceReportJob(sink);
        }
        PauseWorker(sink.Run(), kCyclePause);
        const bool keepRunning = run.keepRunning.IsRaised();
        session.RefreshRequest.Raise();
        if (!keepRunning) {
            break;
        }
    }
    // Last act: tells whoever stopped the run that the cycle is done with the
    // buffers, the tester session and the sink.
    run.keepRunning.Raise();
    return 0;
}

} // namespace tolvane
