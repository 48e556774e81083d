// "read-log" and "report": the log download and the service report as the
// window runs them after "Lesen Log" and "Druckbericht", with their lines and
// exit status taken from the job's outcome; each leaves a record in the
// service history.

#include "history/HistoryRecords.h"
#include "service/MessageCatalogues.h"
#include "common/EscapedText.h"
#include "common/Translatable.h"
#include "cli/CliJobs.h"
#include "cli/HistoryCommand.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ServiceReport.h"

namespace tolvane::cli {

namespace {

// logPath: the file a download is to go into.
template <typename Job>
LogJobOutcome RunWatched(const JobContext& context, HistoryJob kind, Job job, const std::string& logPath = {})
{
    HistoryJobRun run;
    const LogJobOutcome outcome = RunWithProgress(context, run, job);
    HistoryRecord record = LogJobHistoryRecord(run, kind, outcome, logPath);
    if (logPath == kStandardOutputFile) {
        record.logFile = logPath;  // no file of the working folder: standard output
    }
    FinishJobRecord(context, record, true);
    return outcome;
}

// The message the job showed, as the reason of a failure; for a file that
// could not be opened or written, a second line with its path and the
// system's reason.
std::string PathLine(const LogJobOutcome& outcome)
{
    return "  " + EscapedText(outcome.failedPath) + ": " +
           (outcome.reason.empty() ? Tr("reason unknown") : TranslatedSystemReason(outcome.reason));
}

std::string Reason(const LogJobOutcome& outcome, const std::string& otherwise)
{
    std::string reason = outcome.message.empty() ? otherwise : TranslatedMessage(outcome.message);
    if (!outcome.failedPath.empty()) {
        // Appended piece by piece: GCC 12 at -O3 misreads the concatenation
        // as an overlapping copy (-Wrestrict).
        reason += '\n';
        reason += PathLine(outcome);
    }
    return reason;
}

} // namespace

int RunReadLogCommand(const JobContext& context)
{
    // "-": the log's bytes go to standard output, and the lines that tell of
    // them to standard error.
    const bool toStandardOutput = context.command.logFile == kStandardOutputFile;
    // Named by the technician, or by whoever wrote the script: outside text.
    const std::string path = toStandardOutput ? std::string(Tr("standard output")) : EscapedText(context.logPath);
    const std::optional<LogRequest> request =
        LogRequest{context.logPath, toStandardOutput ? context.system.standardOutput : -1};
    const auto say = [&context, toStandardOutput](const std::string& line) {
        if (toStandardOutput) {
            context.console.Line(line);
        } else {
            context.Out(line);
        }
    };
    const LogJobOutcome outcome = RunWatched(
        context, HistoryJob::LogDownload,
        [&](TesterSession& session, JobSink& sink) { return LogDownloadJob(session, request, sink); },
        context.logPath);

    switch (outcome.end) {
    case LogJobEnd::NothingToDo:
        say(FillIn(Tr("The tester's log is empty; {1} was not touched."), {path}));
        return kExitDone;
    case LogJobEnd::Done:
        say(FillIn(Tr("Appended the tester's log ({1} bytes and its trailer) to {2}; the tester's log was "
                              "cleared."),
                           {std::to_string(outcome.logBytes), path}));
        return kExitDone;
    case LogJobEnd::Stopped:
        if (toStandardOutput) {
            // Part of the log may have gone out already: standard output is not "unchanged".
            return context.Stopped(
                FillIn(Tr("read-log interrupted while the log went to {1}; the tester keeps its log"), {path}));
        }
        return context.Stopped(FillIn(Tr("read-log interrupted: {1} unchanged, the tester keeps its log"), {path}));
    case LogJobEnd::Failed:
        break;
    }
    switch (outcome.failedStep) {
    case LogJobStep::SizeQuery:
        return context.Fail(Tr("read-log failed: the tester did not report the size of its log"));
    case LogJobStep::ReadLog:
        return context.Fail(FillIn(Tr("read-log failed: the tester stopped answering during the download; {1} "
                                      "unchanged, the tester keeps its log"),
                                   {path}));
    case LogJobStep::OpenFile:
        if (!outcome.failedPath.empty() && !context.sink.Messages().empty() &&
            context.sink.Messages().back() == outcome.message) {
            // The window's message stood on its line already: the file it
            // could not open follows on the second, as in the window's box.
            context.console.Line(PathLine(outcome));
            return kExitFailed;
        }
        [[fallthrough]];
    default:
        return context.Fail(FillIn(Tr("read-log failed: {1}"), {Reason(outcome, Tr("the download did not complete"))}));
    }
}

int RunReportCommand(const JobContext& context)
{
    const std::optional<ReportRequest> request = context.reportRequest;
    const LogJobOutcome outcome = RunWatched(context, HistoryJob::Report, [&](TesterSession& session, JobSink& sink) {
        return ServiceReportJob(session, request, sink);
    });

    if (!outcome.path.empty()) {
        // Written whole before it is opened; its folder's name is outside text.
        context.Out(EscapedText(outcome.path));
    }
    switch (outcome.end) {
    case LogJobEnd::NothingToDo:
        context.Out(Tr("The tester's log is empty; no report was written."));
        return kExitDone;
    case LogJobEnd::Done:
        return kExitDone;
    case LogJobEnd::Stopped:
        return context.Stopped(Tr("report interrupted: the tester keeps its log"));
    case LogJobEnd::Failed:
        break;
    }
    switch (outcome.failedStep) {
    case LogJobStep::SizeQuery:
        return context.Fail(Tr("report failed: the tester did not report the size of its log"));
    case LogJobStep::ClearLog:
        return context.Fail(FillIn(Tr("report failed: {1} (the report was written; the tester keeps its log)"),
                                   {Reason(outcome, Tr("the tester's log was not cleared"))}));
    case LogJobStep::ReadLog:
        return context.Fail(Tr("report failed: the tester stopped answering while it sent its log; no report written"));
    default:
        return context.Fail(FillIn(Tr("report failed: {1}"), {Reason(outcome, Tr("no report written"))}));
    }
}

} // namespace tolvane::cli
