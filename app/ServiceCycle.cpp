#include "app/ServiceCycle.h"

#include "common/Pacing.h"
#include "service/ServiceState.h"

namespace tolvane {

unsigned ServiceCycle(CPanelData& dlg, TesterSession& session, const ServiceJobs& jobs)
{
    SharedState& s = ServiceState;
    jobs.ResetIdentity(dlg);
    for (;;) {
        jobs.PollConnection(dlg);
        jobs.ScanFirmwareFolder(dlg);
        if (session.HwRevision.Load() != 0) {
            jobs.RunUpdatePass(dlg);
            jobs.LogDownloadJob(dlg);
            jobs.ServiceReportJob(dlg);
        }
        PauseWorker(dlg.Run(), kCyclePause);
        const bool keepRunning = s.RunningFlag.IsRaised();
        session.RefreshRequest.Raise();
        if (!keepRunning) {
            break;
        }
    }
    // Last act: tells the window's close handshake that the worker is done with
    // the buffers, the tester session and the dialog.
    s.RunningFlag.Raise();
    return 0;
}

} // namespace tolvane
