#include "history/HistoryRecords.h"

#include <algorithm>

#include "common/ImageSlot.h"
#include "device/Commands.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane {

namespace {

constexpr const char* kFailed = "failed";
constexpr const char* kStopped = "stopped";
constexpr const char* kStoppedReason = "the program was closed or interrupted";
// The step of a stop that came while the tester restarted after its bootloader.
constexpr const char* kRestartWaitStep = "restart wait";

// Makes a path independent of where the program was started: "a.fls" run from "/srv" becomes
// "/srv/a.fls". An empty path stays empty, so a missing file is not recorded as the folder itself.
std::string Absolute(const HistoryJobRun& run, const std::string& path)
{
    if (path.empty() || path.front() == '/' || run.workingFolder.empty()) {
        return path;
    }
    return (run.workingFolder / path).string();
}

HistoryRecord RecordFor(const HistoryJobRun& run, HistoryJob job)
{
    HistoryRecord record;
    record.time = run.time;
    record.program = run.program;
    record.job = job;
    // The tester the job began with; one that was only found during it (after
    // a restart) is named by what was read afterwards.
    record.serial = run.before.serial ? run.before.serial : run.after.serial;
    // Serial and revision fall back separately, so one may come from before the job and the other
    // from after it. The version sets below are never mixed this way.
    record.hwRevision = run.before.hwRevision ? run.before.hwRevision : run.after.hwRevision;
    record.before = run.before.versions;
    record.after = run.after.versions;
    return record;
}

std::string FaultReason(UpdateFault fault)
{
    switch (fault) {
    case UpdateFault::NoTester: return "no tester is connected";
    case UpdateFault::NoReply: return "no reply in time";
    case UpdateFault::WrongReply: return "a reply with another command's code";
    case UpdateFault::TesterLeft: return "the tester left";
    case UpdateFault::NotBackAfterRestart: return "the tester did not come back after its restart";
    case UpdateFault::ImageDamaged: return "the image file was found damaged or gone when it was to be sent";
    case UpdateFault::AnotherTester: return "another tester answered after the restart";
    case UpdateFault::NotUnplugged: return "the tester was not unplugged after its bootloader update";
    case UpdateFault::NotReplugged: return "the tester did not come back after it was unplugged";
    case UpdateFault::None: break;
    }
    return {};
}

std::vector<std::string> Completed(const UpdateOutcome& outcome)
{
    std::vector<std::string> completed;
    for (const std::size_t slot : SentSlots(outcome)) {
        completed.push_back(HistoryTarget(slot));
    }
    return completed;
}

// The failed command, and for a flash module which one.
std::string FailedStep(const UpdateOutcome& outcome)
{
    const std::string module = outcome.flashModule && *outcome.flashModule < kFlashModuleCount
                                   ? HistoryTarget(kFirstFlashSlot + *outcome.flashModule)
                                   : std::string();
    if (outcome.command == 0) {
        // No command failed: the tester did not come back from its restart.
        const bool inRestartWait =
            outcome.fault == UpdateFault::NotBackAfterRestart || outcome.fault == UpdateFault::AnotherTester ||
            outcome.fault == UpdateFault::NotUnplugged || outcome.fault == UpdateFault::NotReplugged;
        return module.empty() && inRestartWait ? kRestartWaitStep : module;
    }
    return CommandName(outcome.command) + (module.empty() ? "" : " for " + module);
}

// These texts are stored in the record's step; None gives an empty one.
const char* LogStepName(LogJobStep step)
{
    switch (step) {
    case LogJobStep::SizeQuery: return "size query";
    case LogJobStep::TooLarge: return "log size";
    case LogJobStep::Memory: return "memory";
    case LogJobStep::OpenFile: return "open file";
    case LogJobStep::ReadLog: return "read log";
    case LogJobStep::FindName: return "report name";
    case LogJobStep::WriteFile: return "write file";
    case LogJobStep::ClearLog: return "clear log";
    case LogJobStep::None: break;
    }
    return "";
}

// The message the job showed, and for a file the system's reason; for a step
// that shows no message, what went wrong.
std::string LogFailureReason(const LogJobOutcome& outcome)
{
    // The job's own message comes first, and the switch fills in only for the two steps listed
    // when it is empty. A failed path is then appended: message "M", path "/a/b" and reason "R"
    // give "M; /a/b: R", while without a message the text starts at the path.
    std::string reason = outcome.message;
    if (reason.empty()) {
        switch (outcome.failedStep) {
        case LogJobStep::SizeQuery: reason = "the tester did not report the size of its log"; break;
        case LogJobStep::ReadLog: reason = "the tester stopped answering during the transfer"; break;
        default: break;
        }
    }
    if (!outcome.failedPath.empty()) {
        reason += (reason.empty() ? "" : "; ") + outcome.failedPath + ": " +
                  (outcome.reason.empty() ? std::string("reason unknown") : outcome.reason);
    }
    return reason;
}

} // namespace

std::string HistoryTarget(std::size_t slot)
{
    if (slot == kBootloaderSlot) {
        return "bootloader";
    }
    if (slot == kProgramSlot) {
        return "program";
    }
    // Extensions in the table carry their own dot, so ".fls" becomes "flash.fls". A slot outside
    // the table makes at() throw, so callers must range-check numbers that come from a job.
    return "flash" + std::string(kImageSlotTable.at(slot).extension);
}

// A pass that was stopped or failed later still counts; only one with nothing due or no tester
// found does not.
bool UpdatePassStartedAPhase(const UpdateOutcome& outcome)
{
    return outcome.end != UpdateEnd::NothingDue && outcome.fault != UpdateFault::NoTester;
}

HistoryRecord UpdateHistoryRecord(const HistoryJobRun& run, const UpdateOutcome& outcome)
{
    HistoryRecord record = RecordFor(run, HistoryJob::Update);
    for (const SentImage& image : outcome.imagesSent) {
        record.files.push_back(
            {HistoryTarget(image.slot), Absolute(run, image.file), image.size, image.checksum, image.signer});
    }
    record.completed = Completed(outcome);
    switch (outcome.end) {
    case UpdateEnd::NothingDue:
    case UpdateEnd::Done: record.outcome = kOutcomeDone; break;
    case UpdateEnd::Failed:
        record.outcome = kFailed;
        record.step = FailedStep(outcome);
        record.reason = FaultReason(outcome.fault);
        break;
    case UpdateEnd::Stopped: {
        record.outcome = kStopped;
        // The image in flight, when the stop cut one short, or the restart
        // wait after a bootloader that went over in full.
        if (outcome.stoppedInRestartWait) {
            record.step = kRestartWaitStep;
        } else if (!outcome.imagesSent.empty()) {
            const std::string last = HistoryTarget(outcome.imagesSent.back().slot);
            if (std::find(record.completed.begin(), record.completed.end(), last) == record.completed.end()) {
                record.step = last;
            }
        }
        record.reason = kStoppedReason;
        break;
    }
    }
    return record;
}

HistoryRecord UnsentUpdateRecord(const HistoryJobRun& run, const std::string& outcome, const std::string& step,
                                 const std::string& reason)
{
    HistoryRecord record = RecordFor(run, HistoryJob::Update);
    record.outcome = outcome;
    record.step = step;
    record.reason = reason;
    return record;
}

HistoryRecord LogJobHistoryRecord(const HistoryJobRun& run, HistoryJob job, const LogJobOutcome& outcome,
                                  const std::string& logPath)
{
    HistoryRecord record = RecordFor(run, job);
    // A report fills only reportPath; the other job fills logFile and, where known, logBytes.
    if (job == HistoryJob::Report) {
        record.reportPath = Absolute(run, outcome.path);
    } else {
        record.logFile = Absolute(run, logPath);
        // When the size query itself failed, the size was never learned, so logBytes is left unset
        // rather than recorded as a real size. Later failures still keep it.
        if (!(outcome.end == LogJobEnd::Failed && outcome.failedStep == LogJobStep::SizeQuery)) {
            record.logBytes = outcome.logBytes;
        }
    }
    switch (outcome.end) {
    case LogJobEnd::NothingToDo:  // an empty log: nothing to write
    case LogJobEnd::Done: record.outcome = kOutcomeDone; break;
    case LogJobEnd::Failed:
        record.outcome = kFailed;
        record.step = LogStepName(outcome.failedStep);
        record.reason = LogFailureReason(outcome);
        break;
    // Unlike a stopped update, a stopped log job names no step.
    case LogJobEnd::Stopped:
        record.outcome = kStopped;
        record.reason = kStoppedReason;
        break;
    }
    return record;
}

} // namespace tolvane
