#pragma once
// Downloads the tester's service log into the chosen .log file, closed by a
// LogTrailer, then clears the log on the tester; hands back what it did.
//
// The thread that runs the session's jobs.

#include <optional>

#include "common/JobSink.h"
#include "device/TesterSession.h"
#include "servicelog/LogJobOutcome.h"
#include "servicelog/LogRequests.h"

namespace tolvane {

// Reads the log's size (the session's LogAvailable follows it); with a
// request, takes it once the size is known and downloads the log.
LogJobOutcome LogDownloadJob(TesterSession& session, const std::optional<LogRequest>& request, JobSink& sink);

} // namespace tolvane
