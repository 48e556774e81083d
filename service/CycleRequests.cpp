#include "service/CycleRequests.h"

#include "servicelog/LogDownload.h"
#include "servicelog/ReportTemplate.h"
#include "servicelog/ServiceReport.h"

namespace tolvane {

UpdateRequest TakeCycleUpdateRequest(const TesterSession& session, RunRequests& requests, const CycleInputs& inputs)
{
    const bool manualRequest = session.Connected.Load() == 1 && requests.update.Load() == 1;
    if (manualRequest) {
        requests.update.Clear();
    }
    UpdateRequest request = inputs.UpdateChoices();
    request.choices.manualRequest = manualRequest;
    return request;
}

std::optional<LogRequest> CycleLogRequest(const RunRequests& requests, const CycleInputs& inputs)
{
    if (!requests.log.IsRaised()) {
        return std::nullopt;
    }
    return LogRequest{inputs.LogPath()};
}

std::optional<ReportRequest> CycleReportRequest(const RunRequests& requests, std::string_view programFolder,
                                                const CycleInputs& inputs, const RunContext& context)
{
    if (!requests.report.IsRaised()) {
        return std::nullopt;
    }
    return ReportRequest{inputs.FirmwareFolder(), ReportTemplatePaths(programFolder, context)};
}

LogJobOutcome CycleLogDownload(TesterSession& session, RunRequests& requests, const CycleInputs& inputs,
                               JobSink& sink)
{
    const LogJobOutcome outcome = LogDownloadJob(session, CycleLogRequest(requests, inputs), sink);
    if (outcome.requestTaken) {
        requests.log.Clear();
    }
    return outcome;
}

LogJobOutcome CycleServiceReport(TesterSession& session, RunRequests& requests, std::string_view programFolder,
                                 const CycleInputs& inputs, JobSink& sink)
{
    const LogJobOutcome outcome =
        ServiceReportJob(session, CycleReportRequest(requests, programFolder, inputs, sink.Run()), sink);
    if (outcome.requestTaken) {
        requests.report.Clear();
    }
    return outcome;
}

} // namespace tolvane
