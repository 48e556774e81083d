#include <cstdio>

#include "app/RecordedJobs.h"
#include "app/ServiceCycle.h"
#include "service/ServedTester.h"
#include "device/CHidDevice.h"
#include "device/TesterHolder.h"
#include "firmware/FolderScan.h"
#include "status/ConnectionPoll.h"

namespace tolvane {

ServiceJobs ProductJobs(ServiceRun& service)
{
    TesterSession& session = *service.session;
    auto poll = [&session, notice = HolderNotice(), served = ServedTester(service.tester)](CPanelData& dlg) mutable {
        served.BeforePoll(session);
        PollConnectionNamingHolder(session, dlg, notice);
        served.AfterPoll(session, dlg);
    };
    return ServiceJobs{
        [&session](CPanelData& dlg) { ResetIdentity(session, dlg); },
        poll,
        [&session, &images = service.images](CPanelData& dlg) {
            ScanFirmwareFolder(images, session.HwRevision.Load(), dlg.FirmwareFolder(), dlg);
        },
        // The panel has shown what the jobs did; their outcomes go into the
        // service history only.
        [&session, &images = service.images](CPanelData& dlg) { RecordedUpdatePass(session, images, dlg); },
        [&session](CPanelData& dlg) { RecordedLogDownload(session, dlg); },
        [&session](CPanelData& dlg) { RecordedServiceReport(session, dlg); },
    };
}

} // namespace tolvane
