#include "app/wx/WatchedJobs.h"

#include <optional>

#include "app/RecordedJobs.h"
#include "service/ServiceState.h"
#include "firmware/FolderScan.h"
#include "status/ConnectionPoll.h"

namespace tolvane::wx {

namespace {

const SharedByte& RequestOf(LogJobKind kind)
{
    return kind == LogJobKind::Download ? ServiceState.LogRequest : ServiceState.ReportRequest;
}

// The box as the job would have shown it, with the file's path and the
// system's reason on a second line when the outcome has them.
std::string WithFileReason(const HeldBox& box, const std::optional<LogJobOutcome>& outcome)
{
    if (!outcome || outcome->failedPath.empty() || outcome->message != box.text) {
        return box.text;
    }
    return box.text + "\n" + outcome->failedPath + ": " + (outcome->reason.empty() ? "reason unknown" : outcome->reason);
}

// Runs a log job; the window hears of it only when it takes the technician's
// request (otherwise it only reads the log's size). A box the window held
// back meanwhile is shown once the outcome can complete it.
template <class Job>
void WatchLogJob(JobNews& news, LogJobKind kind, CPanelData& dlg, const Job& job)
{
    if (!RequestOf(kind).IsRaised()) {
        job(dlg);
        return;
    }
    news.LogJobBegins(kind);
    const std::optional<LogJobOutcome> outcome = job(dlg);
    if (const std::optional<HeldBox> held = news.LogJobEnded(kind, outcome)) {
        dlg.ShowMessage(WithFileReason(*held, outcome), held->caption);
    }
}

} // namespace

ServiceJobs WatchedProductJobs(ServiceRun& service, JobNews& news)
{
    TesterSession& session = *service.session;
    FirmwareImages& images = service.images;
    return {
        [&session](CPanelData& dlg) { ResetIdentity(session, dlg); },
        [&session, &news, notice = HolderNotice()](CPanelData& dlg) mutable {
            news.HolderIs(PollConnectionNamingHolder(session, dlg, notice));
        },
        [&session, &images](CPanelData& dlg) {
            ScanFirmwareFolder(images, session.HwRevision.Load(), dlg.FirmwareFolder(), dlg);
        },
        [&session, &images, &news](CPanelData& dlg) {
            news.PassBegins();
            news.PassEnded(RecordedUpdatePass(session, images, dlg));
        },
        [&session, &news](CPanelData& dlg) {
            WatchLogJob(news, LogJobKind::Download, dlg,
                        [&session](CPanelData& panel) { return RecordedLogDownload(session, panel); });
        },
        [&session, &news](CPanelData& dlg) {
            WatchLogJob(news, LogJobKind::Report, dlg,
                        [&session](CPanelData& panel) { return RecordedServiceReport(session, panel); });
        },
    };
}

ServiceJobs WatchedJobs(const ServiceJobs& jobs, JobNews& news)
{
    const auto noOutcome = [](const ServiceJob& job) {
        return [&job](CPanelData& dlg) -> std::optional<LogJobOutcome> {
            job(dlg);
            return std::nullopt;
        };
    };
    return {
        jobs.ResetIdentity,
        jobs.PollConnection,
        jobs.ScanFirmwareFolder,
        [&news, &jobs](CPanelData& dlg) {
            news.PassBegins();
            jobs.RunUpdatePass(dlg);
            news.PassEnded(std::nullopt);
        },
        [&news, &jobs, noOutcome](CPanelData& dlg) {
            WatchLogJob(news, LogJobKind::Download, dlg, noOutcome(jobs.LogDownloadJob));
        },
        [&news, &jobs, noOutcome](CPanelData& dlg) {
            WatchLogJob(news, LogJobKind::Report, dlg, noOutcome(jobs.ServiceReportJob));
        },
    };
}

} // namespace tolvane::wx
