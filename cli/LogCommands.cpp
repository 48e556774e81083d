// "read-log" and "report": the log download and the service report as the
// window runs them after "Lesen Log" and "Druckbericht", with their outcome
// read from the commands they sent and the messages they showed.

#include "cli/CliJobs.h"
#include "cli/ProgressWatcher.h"
#include "common/ServiceState.h"
#include "device/Commands.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ServiceReport.h"

namespace tolvane::cli {

namespace {

void RunWatched(const JobContext& context, void (*job)(CPanelData&))
{
    context.recorder.Restart();
    ProgressTracker tracker(context.console);
    ProgressWatcher watcher(tracker, context.panel, context.system.progressInterval);
    watcher.Start();
    job(context.panel);
}

bool Answered(const ExchangeAccount& account, std::uint8_t code) { return account.answered[code] != 0; }

bool ChunkFailed(const ExchangeAccount& account)
{
    for (const FailedExchange& failure : account.failures) {
        if (failure.code == command::ReadLogChunk) {
            return true;
        }
    }
    return false;
}

// The last message the job showed, as the reason of a failure.
std::string LastMessage(const ConsolePanel& panel, const std::string& otherwise)
{
    return panel.Messages().empty() ? otherwise : panel.Messages().back();
}

} // namespace

int RunReadLogCommand(const JobContext& context)
{
    SharedState& s = ServiceState;
    const std::string path = context.panel.LogPath();
    s.LogRequest.Raise();  // a log file confirmed in the save dialog
    RunWatched(context, &LogDownloadJob);
    const ExchangeAccount& account = context.recorder.Account();
    const std::uint32_t size = account.lastReplyWord[command::ReadLogSize];

    if (s.LogRequest.IsRaised()) {
        s.LogRequest.Clear();
        return context.Fail("read-log failed: the tester did not report the size of its log");
    }
    if (!s.RunningFlag.IsRaised()) {
        return context.Fail("read-log interrupted: " + path + " unchanged, the tester keeps its log");
    }
    if (Answered(account, command::ReadLogSize) && size == 0 && account.sent[command::ReadLogChunk] == 0) {
        context.Out("The tester's log is empty; " + path + " was not touched.");
        return kExitDone;
    }
    if (Answered(account, command::ClearLog) && context.panel.Messages().empty()) {
        context.Out("Appended the tester's log (" + std::to_string(size) + " bytes and its trailer) to " + path +
                    "; the tester's log was cleared.");
        return kExitDone;
    }
    if (ChunkFailed(account)) {
        return context.Fail("read-log failed: the tester stopped answering during the download; " + path +
                            " unchanged, the tester keeps its log");
    }
    return context.Fail("read-log failed: " + LastMessage(context.panel, "the download did not complete"));
}

int RunReportCommand(const JobContext& context)
{
    SharedState& s = ServiceState;
    s.ReportRequest.Raise();  // "Druckbericht" pressed
    RunWatched(context, &ServiceReportJob);
    const ExchangeAccount& account = context.recorder.Account();
    const std::optional<std::string>& reportPath = context.panel.OpenedPath();

    if (s.ReportRequest.IsRaised()) {
        s.ReportRequest.Clear();
        return context.Fail("report failed: the tester did not report the size of its log");
    }
    if (reportPath) {
        context.Out(*reportPath);  // written whole before it is opened
    }
    if (!s.RunningFlag.IsRaised()) {
        return context.Fail("report interrupted: the tester keeps its log");
    }
    if (!reportPath && Answered(account, command::ReadLogSize) &&
        account.lastReplyWord[command::ReadLogSize] == 0 && account.sent[command::ReadLogChunk] == 0) {
        context.Out("The tester's log is empty; no report was written.");
        return kExitDone;
    }
    if (reportPath && Answered(account, command::ClearLog)) {
        return kExitDone;
    }
    if (reportPath) {
        return context.Fail("report failed: " + LastMessage(context.panel, "the tester's log was not cleared") +
                            " (the report was written; the tester keeps its log)");
    }
    if (ChunkFailed(account)) {
        return context.Fail("report failed: the tester stopped answering while it sent its log; no report written");
    }
    return context.Fail("report failed: " + LastMessage(context.panel, "no report written"));
}

} // namespace tolvane::cli
