#pragma once
// What one run of the log download or the service report did, handed back to
// whoever ran it. The service cycle ignores it (the job sink and its notices
// have told the technician); the command line takes its lines and exit
// status from it.
//
// Plain data; made by the worker, read by the caller of the job.

#include <cstdint>
#include <string>

#include "common/JobSink.h"

namespace tolvane {

enum class LogJobEnd {
    NothingToDo,  // not asked for, or the tester's log is empty
    Done,         // the file is written and the tester's log cleared
    Failed,       // a step failed; failedStep and message say which and why
    Stopped,      // RunningFlag dropped: nothing written, the tester keeps its log
};

enum class LogJobStep {
    None,
    SizeQuery,  // the tester did not report its log's size (the request stays raised)
    TooLarge,   // the log does not fit the download buffer
    Memory,     // a buffer could not be allocated
    OpenFile,   // the log file or the report could not be opened
    // From here on the steps come after the log's phase began.
    ReadLog,    // the tester stopped answering during the transfer
    FindName,   // no report name could be taken: all are in use or none can be created
    WriteFile,  // the file could not be written completely
    ClearLog,   // the file is written, but the tester did not clear its log
};

struct LogJobOutcome {
    LogJobEnd end = LogJobEnd::NothingToDo;
    // The job took the request it was given (the log's size was known); a
    // request not taken waits for a later run.
    bool requestTaken = false;
    std::uint32_t logBytes = 0;  // the log's size as the tester reported it (0: empty or not read)
    std::string path;            // the file written: the log file or the report (set once it is whole)
    // Failed only.
    LogJobStep failedStep = LogJobStep::None;
    std::string message;  // the notice given for the failure; empty when none was given
    // A file that could not be opened or written: its path and the system's
    // reason ("Permission denied"); empty for other failures.
    std::string failedPath;
    std::string reason;
};

// Worker thread: ends the log's phase as failed when step comes after it
// began, gives message (unless empty) as the sink's notice, with no caption
// of its own, and returns outcome as failed at step.
LogJobOutcome FailedAt(JobSink& sink, LogJobOutcome outcome, LogJobStep step, std::string message);

} // namespace tolvane
