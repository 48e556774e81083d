#include "app/WindowRequests.h"

#include <cstring>
#include <string_view>

#include "service/ServiceState.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ReportTemplate.h"
#include "servicelog/ServiceReport.h"

namespace tolvane {

UpdateRequest TakeWindowUpdateRequest(const TesterSession& session, CPanelData& dlg)
{
    const bool manualRequest = session.Connected.Load() == 1 && ServiceState.UpdateRequest.Load() == 1;
    if (manualRequest) {
        ServiceState.UpdateRequest.Clear();
    }
    UpdateRequest request;
    UpdateChoices& choices = request.choices;
    choices.autoMode = dlg.Check(&PanelValues::m_AutoMode) != 0;
    choices.manualRequest = manualRequest;
    choices.updateBootloader = dlg.Check(&PanelValues::m_UpdateBootloader) != 0;
    choices.updatePrograms = dlg.Check(&PanelValues::m_UpdatePrograms) != 0;
    choices.updateFlash = dlg.Check(&PanelValues::m_UpdateFlash) != 0;
    request.bootloaderNs = dlg.Check(&PanelValues::m_BootloaderNs) != 0;
    request.flashSelection = dlg.FlashSelection();
    request.firmwareFolder = dlg.FirmwareFolder();
    return request;
}

std::optional<LogRequest> WindowLogRequest(const CPanelData& dlg)
{
    // This only looks at the flag. Clearing it here would lose the request when the job cannot
    // take it yet.
    if (!ServiceState.LogRequest.IsRaised()) {
        return std::nullopt;
    }
    return LogRequest{dlg.LogPath()};
}

std::optional<ReportRequest> WindowReportRequest(const CPanelData& dlg)
{
    if (!ServiceState.ReportRequest.IsRaised()) {
        return std::nullopt;
    }
    const auto& folder = ServiceState.ProgramFolder;
    // The folder is a fixed-size array. strnlen stops at its end, so a text that fills it without
    // a terminator is not read past. The view points into ServiceState and copies nothing.
    const std::string_view programFolder(folder.data(), strnlen(folder.data(), folder.size()));
    return ReportRequest{dlg.FirmwareFolder(), ReportTemplatePaths(programFolder, dlg.Run())};
}

LogJobOutcome WindowLogDownload(TesterSession& session, CPanelData& dlg)
{
    // The job is called without a request too: it then gets an empty optional. A raised flag stays
    // up while the job runs.
    const LogJobOutcome outcome = LogDownloadJob(session, WindowLogRequest(dlg), dlg);
    if (outcome.requestTaken) {
        ServiceState.LogRequest.Clear();
    }
    return outcome;
}

LogJobOutcome WindowServiceReport(TesterSession& session, CPanelData& dlg)
{
    const LogJobOutcome outcome = ServiceReportJob(session, WindowReportRequest(dlg), dlg);
    if (outcome.requestTaken) {
        ServiceState.ReportRequest.Clear();
    }
    return outcome;
}

} // namespace tolvane
