#include "app/RecordedJobs.h"

#include <string>

#include "app/JournalSwitch.h"
#include "app/Settings.h"
#include "history/HistoryFile.h"
#include "history/HistoryRecords.h"
#include "history/HistoryTester.h"
#include "history/RecordKeeping.h"
#include "common/ServiceState.h"
#include "firmware/UpdateEngine.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ServiceReport.h"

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
void RecordedLogJob(CPanelData& dlg, HistoryJob kind, const SharedByte& request, LogJobOutcome (*job)(CPanelData&))
{
    if (!request.IsRaised()) {
        job(dlg);  // asked for nothing: it only reads the log's size
        return;
    }
    HistoryJobRun run = BeginHistoryRun(HistoryProgram::Window);
    const std::string logPath = kind == HistoryJob::LogDownload ? dlg.LogPath() : std::string();
    const LogJobOutcome outcome = job(dlg);
    // A size query that failed leaves the request for the next cycle: the
    // job is not over yet.
    if (request.IsRaised()) {
        return;
    }
    EndHistoryRun(run);
    Keep(dlg, LogJobHistoryRecord(run, kind, outcome, logPath));
}

} // namespace

void KeepWindowRecord(const std::filesystem::path& folder, HistoryJournal* journal, const HistoryRecord& record,
                      std::FILE* err, const HistoryAccess& access)
{
    for (const std::string& problem : KeepServiceRecord(folder, journal, record, access)) {
        std::fprintf(err, "tolvane: %s\n", problem.c_str());
    }
}

void RecordedUpdatePass(CPanelData& dlg)
{
    // Read on every pass, though few start a phase: what the pass changes
    // cannot be read back from before it afterwards.
    HistoryJobRun run = BeginHistoryRun(HistoryProgram::Window);
    const UpdateOutcome outcome = RunUpdatePass(dlg);
    if (!UpdatePassStartedAPhase(outcome)) {
        return;
    }
    EndHistoryRun(run);
    Keep(dlg, UpdateHistoryRecord(run, outcome));
}

void RecordedLogDownload(CPanelData& dlg)
{
    RecordedLogJob(dlg, HistoryJob::LogDownload, ServiceState.LogRequest, &LogDownloadJob);
}

void RecordedServiceReport(CPanelData& dlg)
{
    RecordedLogJob(dlg, HistoryJob::Report, ServiceState.ReportRequest, &ServiceReportJob);
}

} // namespace tolvane
