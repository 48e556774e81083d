#include "app/RecordedJobs.h"

#include <string>

#include "service/JournalSwitch.h"
#include "service/ServiceState.h"
#include "service/Settings.h"
#include "app/WindowRequests.h"
#include "firmware/UpdateEngine.h"
#include "history/HistoryFile.h"
#include "history/HistoryRecords.h"
#include "history/HistoryTester.h"
#include "history/RecordKeeping.h"
#include "status/ConnectionPoll.h"
#include "device/CHidDevice.h"

namespace tolvane {

namespace {

void Keep(const CPanelData& dlg, const HistoryRecord& record)
{
    // One per program, so a failed send is told once; the switch is read
    // for every record, as the settings file may change while the window runs.
    static HistoryJournal journal(SendToSystemJournal);
    HistoryAccess access;
    access.lockWait = dlg.Run().historyLockWait;
    KeepWindowRecord(HistoryFolder(), JournalSwitchedOn(SettingsPath()) ? &journal : nullptr, record, stderr,
                     access);
}

// logPath: the download's file, as chosen when the job took the request.
std::optional<LogJobOutcome> RecordedLogJob(TesterSession& session, CPanelData& dlg, HistoryJob kind,
                                            const SharedByte& request,
                                            LogJobOutcome (*job)(TesterSession&, CPanelData&))
{
    if (!request.IsRaised()) {
        job(session, dlg);  // asked for nothing: it only reads the log's size
        return std::nullopt;
    }
    HistoryJobRun run = BeginHistoryRun(session, HistoryProgram::Window);
    const std::string logPath = kind == HistoryJob::LogDownload ? dlg.LogPath() : std::string();
    const LogJobOutcome outcome = job(session, dlg);
    // A size query that failed leaves the request for the next cycle: the
    // job is not over yet.
    if (!outcome.requestTaken) {
        return std::nullopt;
    }
    EndHistoryRun(session, run);
    Keep(dlg, LogJobHistoryRecord(run, kind, outcome, logPath));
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

UpdateOutcome RecordedUpdatePass(TesterSession& session, FirmwareImages& images, CPanelData& dlg)
{
    const UpdateRequest request = TakeWindowUpdateRequest(session, dlg);
    // Read on every pass, though few start a phase: what the pass changes
    // cannot be read back from before it afterwards.
    HistoryJobRun run = BeginHistoryRun(session, HistoryProgram::Window);
    const UpdateOutcome outcome = RunUpdatePass(session, images, request, dlg);
    if (!UpdatePassStartedAPhase(outcome)) {
        return outcome;
    }
    EndHistoryRun(session, run);
    Keep(dlg, UpdateHistoryRecord(run, outcome));
    return outcome;
}

std::optional<LogJobOutcome> RecordedLogDownload(TesterSession& session, CPanelData& dlg)
{
    return RecordedLogJob(session, dlg, HistoryJob::LogDownload, ServiceState.LogRequest, &WindowLogDownload);
}

std::optional<LogJobOutcome> RecordedServiceReport(TesterSession& session, CPanelData& dlg)
{
    return RecordedLogJob(session, dlg, HistoryJob::Report, ServiceState.ReportRequest, &WindowServiceReport);
}

std::optional<TesterHolder> PollConnectionNamingHolder(TesterSession& session, CPanelData& dlg,
                                                       HolderNotice& notice)
{
    PollConnection(session, dlg);
    if (const std::optional<std::string> line = notice.Next(session.Device().HeldBy())) {
        std::fprintf(stderr, "tolvane: %s\n", line->c_str());
    }
    return session.Device().HeldBy();
}

} // namespace tolvane
