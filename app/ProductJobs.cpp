#include <cstdio>

#include "app/RecordedJobs.h"
#include "app/ServiceCycle.h"
#include "common/ServiceState.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/TesterHolder.h"
#include "firmware/FolderScan.h"
#include "status/ConnectionPoll.h"

namespace tolvane {

namespace {

// The window's poll: a tester held by another program shows as absent on the
// panel, whose texts are fixed; who holds it goes to standard error, once per
// holding period.
void PollConnectionNamingHolder(CPanelData& dlg)
{
    PollConnection(dlg);
    static HolderNotice notice;  // the worker's alone
    if (pdevice != nullptr) {
        if (const std::optional<std::string> line = notice.Next(pdevice->HeldBy())) {
            std::fprintf(stderr, "tolvane: %s\n", line->c_str());
        }
    }
}

} // namespace

const ServiceJobs& ProductJobs()
{
    static const ServiceJobs jobs{
        &ResetIdentity,
        &PollConnectionNamingHolder,
        &ScanFirmwareFolder,
        // The panel has shown what the jobs did; their outcomes go into the
        // service history only.
        &RecordedUpdatePass,
        &RecordedLogDownload,
        &RecordedServiceReport,
    };
    return jobs;
}

} // namespace tolvane
