#pragma once
// The cycle's requests to its jobs, built from what the front end holds for
// them (service/CycleInputs.h) and the run's one-shot requests, just before
// each job. Nothing below service/ reads a panel's check boxes or list
// selections for a decision.
//
// Jobs' thread.

#include <optional>
#include <string_view>

#include "common/JobSink.h"
#include "device/TesterSession.h"
#include "service/CycleInputs.h"
#include "service/ServiceRun.h"
#include "servicelog/LogJobOutcome.h"
#include "servicelog/LogRequests.h"

namespace tolvane {

// The pass's choices as the front end holds them now. A press of "Update:"
// (requests.update) is taken, and cleared, only while the session's tester
// is connected; without one it waits for the next pass.
UpdateRequest TakeCycleUpdateRequest(const TesterSession& session, RunRequests& requests, const CycleInputs& inputs);

// The log file chosen (requests.log raised): that file. Nothing when not
// asked for.
std::optional<LogRequest> CycleLogRequest(const RunRequests& requests, const CycleInputs& inputs);

// "Druckbericht" pressed (requests.report raised): the firmware folder, the
// template beside the program (programFolder) first. Nothing when not asked
// for.
std::optional<ReportRequest> CycleReportRequest(const RunRequests& requests, std::string_view programFolder,
                                                const CycleInputs& inputs, const RunContext& context);

// The log download and the service report as the cycle runs them: on the
// run's request, if any; a request the job took is cleared, one it could not
// take yet (the log's size was not known) stays for the next cycle.
LogJobOutcome CycleLogDownload(TesterSession& session, RunRequests& requests, const CycleInputs& inputs,
                               JobSink& sink);
LogJobOutcome CycleServiceReport(TesterSession& session, RunRequests& requests, std::string_view programFolder,
                                 const CycleInputs& inputs, JobSink& sink);

} // namespace tolvane
