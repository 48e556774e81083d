#include "app/ServiceCycle.h"

#include "common/Pacing.h"
#include "common/ServiceState.h"

namespace tolvane {

unsigned ServiceCycle(CPanelData& dlg, const ServiceJobs& jobs)
{
    SharedState& s = ServiceState;
    jobs.ResetIdentity(dlg);
    for (;;) {
        jobs.PollConnection(dlg);
        jobs.ScanFirmwareFolder(dlg);
        if (s.HwRevision.Load() != 0) {
            jobs.RunUpdatePass(dlg);
            jobs.LogDownloadJob(dlg);
            jobs.ServiceReportJob(dlg);
        }
        PauseWorker(dlg.Run(), kCyclePause);
        const bool keepRunning = s.RunningFlag.IsRaised();
        s.RefreshRequest.Raise();
        if (!keepRunning) {
            break;
        }
    }
    // Last act: tells the window's close handshake that the worker is done with
    // the buffers, the device object and the dialog.
    s.RunningFlag.Raise();
    return 0;
}

} // namespace tolvane
