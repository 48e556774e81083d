#include "service/RecordedJobs.h"

#include <string>

#include "service/CycleRequests.h"
#include "service/JournalSwitch.h"
#include "service/Settings.h"
#include "firmware/UpdateEngine.h"
#include "history/HistoryFile.h"
#include "history/HistoryRecords.h"
#include "history/HistoryTester.h"
#include "history/RecordKeeping.h"
#include "status/ConnectionPoll.h"
#include "device/CHidDevice.h"

namespace tolvane {

namespace {

// The switch is read for every record, as the settings file may change
// while the window runs.
void Keep(ServiceRun& run, const JobSink& sink, const HistoryRecord& record)
{
    HistoryAccess access;
    access.lockWait = sink.Run().historyLockWait;
    KeepWindowRecord(HistoryFolder(), JournalSwitchedOn(SettingsPath()) ? &run.journal : nullptr, record, stderr,
                     access);
}

using CycleLogJob = LogJobOutcome (*)(ServiceRun&, const CycleInputs&, JobSink&);

LogJobOutcome RunLogDownload(ServiceRun& run, const CycleInputs& inputs, JobSink& sink)
{
    return CycleLogDownload(*run.session, run.requests, inputs, sink);
}

LogJobOutcome RunServiceReport(ServiceRun& run, const CycleInputs& inputs, JobSink& sink)
{
    return CycleServiceReport(*run.session, run.requests, run.programFolder, inputs, sink);
}

// logPath: the download's file, as chosen when the job took the request.
std::optional<LogJobOutcome> RecordedLogJob(ServiceRun& run, const CycleInputs& inputs, JobSink& sink,
                                            HistoryJob kind, const SharedByte& request, CycleLogJob job)
{
    if (!request.IsRaised()) {
        job(run, inputs, sink);  // asked for nothing: it only reads the log's size
        return std::nullopt;
    }
    HistoryJobRun history = BeginHistoryRun(*run.session, HistoryProgram::Window);
    const std::string logPath = kind == HistoryJob::LogDownload ? inputs.LogPath() : std::string();
    const LogJobOutcome outcome = job(run, inputs, sink);
    // A size query that failed leaves the request for the next cycle: the
    // job is not over yet.
    if (!outcome.requestTaken) {
        return std::nullopt;
    }
    EndHistoryRun(*run.session, history);
    Keep(run, sink, LogJobHistoryRecord(history, kind, outcome, logPath));
    return outcome;
}

} // namespace

void KeepWindowRecord(const std::filesystem::path& folder, HistoryJournal* journal, const HistoryRecord& record,
                      std::FILE* err, const HistoryAccess& access)
{
    for (const std::string& problem : KeepServiceRecord(folder, journal, record, access)) {
        std::fprintf(err, "tolvane: %s\n", problem.c_str());
    }
}

UpdateOutcome RecordedUpdatePass(ServiceRun& run, const CycleInputs& inputs, JobSink& sink)
{
    TesterSession& session = *run.session;
    UpdateRequest request = TakeCycleUpdateRequest(session, run.requests, inputs);
    const bool autoTicked = run.requests.autoTicked.IsRaised();
    run.requests.autoTicked.Clear();
    const AutoPassView view{request.choices.autoMode, autoTicked, request.choices.manualRequest, StampOf(run.images)};
    request.choices.autoMode = request.choices.autoMode && run.autoHold.AutoAllowed(view);
    // Read on every pass, though few start a phase: what the pass changes
    // cannot be read back from before it afterwards.
    HistoryJobRun history = BeginHistoryRun(session, HistoryProgram::Window);
    const UpdateOutcome outcome = RunUpdatePass(session, run.images, request, sink);
    run.autoHold.PassEnded(outcome, view.images);
    if (!UpdatePassStartedAPhase(outcome)) {
        return outcome;
    }
    EndHistoryRun(session, history);
    Keep(run, sink, UpdateHistoryRecord(history, outcome));
    return outcome;
}

std::optional<LogJobOutcome> RecordedLogDownload(ServiceRun& run, const CycleInputs& inputs, JobSink& sink)
{
    return RecordedLogJob(run, inputs, sink, HistoryJob::LogDownload, run.requests.log, &RunLogDownload);
}

std::optional<LogJobOutcome> RecordedServiceReport(ServiceRun& run, const CycleInputs& inputs, JobSink& sink)
{
    return RecordedLogJob(run, inputs, sink, HistoryJob::Report, run.requests.report, &RunServiceReport);
}

std::optional<TesterHolder> PollConnectionNamingHolder(TesterSession& session, JobSink& sink,
                                                       HolderNotice& notice)
{
    PollConnection(session, sink);
    if (const std::optional<std::string> line = notice.Next(session.Device().HeldBy())) {
        std::fprintf(stderr, "tolvane: %s\n", line->c_str());
    }
    return session.Device().HeldBy();
}

} // namespace tolvane
