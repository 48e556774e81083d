#include <cstdio>

#include "app/RecordedJobs.h"
#include "app/ServiceCycle.h"
#include "device/CHidDevice.h"
#include "device/TesterHolder.h"
#include "firmware/FolderScan.h"
#include "status/ConnectionPoll.h"

namespace tolvane {

ServiceJobs ProductJobs(ServiceRun& service)
{
    TesterSession& session = *service.session;
    // The window's poll: a tester held by another program shows as absent on
    // the panel, whose texts are fixed; who holds it goes to standard error,
    // once per holding period.
    auto poll = [&session, notice = HolderNotice()](CPanelData& dlg) mutable {
        PollConnection(session, dlg);
        if (const std::optional<std::string> line = notice.Next(session.Device().HeldBy())) {
            std::fprintf(stderr, "tolvane: %s\n", line->c_str());
        }
    };
    return ServiceJobs{
        [&session](CPanelData& dlg) { ResetIdentity(session, dlg); },
        poll,
        [&session, &images = service.images](CPanelData& dlg) {
            ScanFirmwareFolder(images, session.HwRevision.Load(), dlg);
        },
        // The panel has shown what the jobs did; their outcomes go into the
        // service history only.
        [&session, &images = service.images](CPanelData& dlg) { RecordedUpdatePass(session, images, dlg); },
        [&session](CPanelData& dlg) { RecordedLogDownload(session, dlg); },
        [&session](CPanelData& dlg) { RecordedServiceReport(session, dlg); },
    };
}

} // namespace tolvane
