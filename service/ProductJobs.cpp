#include "device/CHidDevice.h"
#include "device/TesterHolder.h"
#include "firmware/FolderScan.h"
#include "service/RecordedJobs.h"
#include "service/ServedTester.h"
#include "service/ServiceCycle.h"
#include "status/ConnectionPoll.h"

namespace tolvane {

namespace {

// A log job is told to the observer only when it takes its request
// (otherwise it only reads the log's size).
template <class Job>
void ObservedLogJob(JobObserver& observer, LogJobKind kind, const SharedByte& request, const Job& job)
{
    if (!request.IsRaised()) {
        job();
        return;
    }
    observer.LogJobBegins(kind);
    const std::optional<LogJobOutcome> outcome = job();
    observer.LogJobEnded(kind, outcome);
}

} // namespace

ServiceJobs ProductJobs(ServiceRun& run, const CycleInputs& inputs, JobObserver& observer)
{
    TesterSession& session = *run.session;
    auto poll = [&run, &session, &observer, notice = HolderNotice(), served = ServedTester(run.tester)](
                    JobSink& sink) mutable {
        served.BeforePoll(session);
        const std::optional<TesterHolder> holder = PollConnectionNamingHolder(session, sink, notice);
        served.AfterPoll(session, sink);
        if (!session.Connected.IsRaised()) {
            run.autoHold.TesterLeft();
        }
        observer.HolderIs(holder);
    };
    return ServiceJobs{
        [&session](JobSink& sink) { ResetIdentity(session, sink); },
        std::move(poll),
        [&run, &inputs](JobSink& sink) {
            ScanFirmwareFolder(run.images, run.session->HwRevision.Load(), inputs.FirmwareFolder(), sink);
        },
        [&run, &inputs, &observer](JobSink& sink) {
            observer.PassBegins();
            observer.PassEnded(RecordedUpdatePass(run, inputs, sink));
            observer.AutoModeHeld(run.autoHold.Failed());
        },
        [&run, &inputs, &observer](JobSink& sink) {
            ObservedLogJob(observer, LogJobKind::Download, run.requests.log,
                           [&] { return RecordedLogDownload(run, inputs, sink); });
        },
        [&run, &inputs, &observer](JobSink& sink) {
            ObservedLogJob(observer, LogJobKind::Report, run.requests.report,
                           [&] { return RecordedServiceReport(run, inputs, sink); });
        },
    };
}

} // namespace tolvane
