#pragma once
// The three commands that run a job after the poll and the scan, each deciding
// its lines and exit status from the outcome the job hands back. Used by
// RunCli only.
//
// Main thread (the thread that runs the jobs).

#include <cstdint>
#include <optional>
#include <string>

#include "history/HistoryRecords.h"
#include "history/HistoryTester.h"
#include "cli/CliRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsoleSink.h"
#include "cli/ProgressTracker.h"
#include "common/ImageSlot.h"
#include "device/TesterSession.h"
#include "firmware/UpdateOutcome.h"
#include "firmware/UpdateRequest.h"
#include "service/TesterLane.h"
#include "servicelog/LogRequests.h"

namespace tolvane::cli {

struct JobContext {
    const CliCommand& command;
    const CliSystem& system;
    Console& console;
    ConsoleSink& sink;
    TesterSession& session;
    FirmwareImages& images;
    std::string folder;   // the firmware folder
    std::string logPath;  // read-log: the log file, absolute
    ReportRequest reportRequest;  // report: where it goes and where its template is looked for
    // Where the progress goes instead of the console (the JSON lines of an
    // update of several testers); empty: the console.
    ProgressReport progressReport;
    // Keeps the last failure or stop line as well (a summary of several
    // testers names it); nothing: only said.
    std::string* said = nullptr;

    // A result line; with --json the job's record stands for all of them.
    void Out(const std::string& line) const
    {
        if (!command.json) {
            system.out(line + "\n");
        }
    }
    // The failure in one line; returns kExitFailed.
    int Fail(const std::string& what) const;
    // What a stop left, in one line; returns kExitStopped.
    int Stopped(const std::string& what) const;
};

// Runs job(session, sink) with its progress on standard error and hands
// back its outcome; run gets the tester as read before and after it, for the
// history.
template <typename Job>
auto RunWithProgress(const JobContext& context, HistoryJobRun& run, Job job)
{
    run = BeginHistoryRun(context.session, HistoryProgram::CommandLine);
    decltype(job(context.session, context.sink)) outcome;
    {
        ProgressTracker tracker(context.console, context.progressReport);
        // The job's events reach the tracker only while it runs.
        struct Tracked {
            ConsoleSink& sink;
            ProgressTracker& tracker;
            ~Tracked()
            {
                sink.TrackProgress(nullptr);
                tracker.Finish();
            }
        } tracked{context.sink, tracker};
        context.sink.TrackProgress(&tracker);
        outcome = job(context.session, context.sink);
    }
    if (context.session.StopRequested()) {
        RereadTesterAfterStop(context.session, context.sink);
    }
    EndHistoryRun(context.session, run);
    return outcome;
}

// The job's record: printed as the result with --json, and added to the
// service history when keep.
void FinishJobRecord(const JobContext& context, const HistoryRecord& record, bool keep);

int RunUpdateCommand(const JobContext& context);

// The pass the options ask for: the rows named, "Auto mode" with --auto; the
// tester is always told to restart after its bootloader where it can.
UpdateRequest UpdateRequestOf(const CliCommand& command, const std::string& folder);
// Before the pass: the pass would show the old bootloader's "Achtung" prompt,
// which cannot be answered here (no terminal, no --yes). The refusal said,
// and handed back as the history keeps it; nothing: the pass may run.
std::optional<std::string> RefuseUnanswerablePrompt(const JobContext& context, const UpdateRequest& request);
// The lines after the pass and the exit status; the record takes the command
// line's verdict where it is stricter than the pass's own end. before: the
// tester's versions before the pass; scanRevision: the revision its images
// were scanned for.
int ConcludeUpdate(const JobContext& context, const UpdateOutcome& outcome, const VersionSet& before,
                   std::uint8_t scanRevision, HistoryRecord& record);

// One tester's update as "update" runs it, with its lines, but without its
// record printed or kept: its exit status, how the pass ended and its record.
struct TesterUpdate {
    int status = kExitDone;
    UpdateOutcome outcome;
    bool passRan = false;  // else refused before it: no outcome, no record
    HistoryRecord record;
    bool keep = false;  // a phase started: the record goes into the history
    std::string refusal;  // refused before the pass: why, as the history keeps it
};
// images: whether the pass runs on images that other passes share at once
// (RunUpdatePassOnSharedImages), or may scan the folder into them again.
enum class PassImages { Own, Shared };
TesterUpdate UpdateTester(const JobContext& context, PassImages images);
int RunReadLogCommand(const JobContext& context);
int RunReportCommand(const JobContext& context);

} // namespace tolvane::cli
