#include "app/ServiceCycle.h"
#include "firmware/FolderScan.h"
#include "firmware/UpdateEngine.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ServiceReport.h"
#include "status/ConnectionPoll.h"

namespace tolvane {

const ServiceJobs& ProductJobs()
{
    static const ServiceJobs jobs{
        &ResetIdentity, &PollConnection, &ScanFirmwareFolder, &RunUpdatePass, &LogDownloadJob, &ServiceReportJob,
    };
    return jobs;
}

} // namespace tolvane
