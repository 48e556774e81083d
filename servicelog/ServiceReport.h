#pragma once
// Builds the service report from the date, the template and the log's text
// records, stores it under the first free number and opens it; hands back
// what it did.
//
// The thread that runs the session's jobs.

#include <optional>

#include "common/JobSink.h"
#include "device/TesterSession.h"
#include "servicelog/LogJobOutcome.h"
#include "servicelog/LogRequests.h"

namespace tolvane {

// Reads the log's size; with a request, takes it once the size is known and
// builds, stores and opens the report.
LogJobOutcome ServiceReportJob(TesterSession& session, const std::optional<ReportRequest>& request,
                               JobSink& sink);

} // namespace tolvane
