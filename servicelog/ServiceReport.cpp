#include "servicelog/ServiceReport.h"

#include <memory>
#include <new>
#include <string_view>

#include "common/ServiceState.h"
#include "device/Commands.h"
#include "servicelog/LogMessages.h"
#include "servicelog/LogProgressDisplay.h"
#include "servicelog/LogReadLoop.h"
#include "servicelog/ReportDate.h"
#include "servicelog/ReportFile.h"
#include "servicelog/ReportName.h"
#include "servicelog/ReportTemplate.h"
#include "servicelog/ReportText.h"

namespace tolvane {

namespace {

constexpr const char* kNoCaption = "";
constexpr const char* kAllReportNamesTaken = "Druckbericht00.txt to Druckbericht99.txt all exist";

bool KeepRunning() { return ServiceState.RunningFlag.IsRaised(); }

// The steps after the text is built: name, file, viewer, ClearLog, panel.
LogJobOutcome StoreAndOpenReport(CPanelData& dlg, const std::string& text, LogJobOutcome outcome)
{
    // One copy of the folder: the window may change it meanwhile.
    const std::string folder = dlg.FirmwareFolder();
    ReportName name = CreateReportFile(folder, KeepRunning);
    switch (name.outcome) {
    case ReportNameOutcome::Stopped:
        ClearLogProgress(dlg);
        outcome.end = LogJobEnd::Stopped;
        return outcome;
    case ReportNameOutcome::NoneFree:
        outcome.failedPath = folder;
        outcome.reason = name.reason.empty() ? kAllReportNamesTaken : name.reason;
        outcome = FailedAt(dlg, outcome, LogJobStep::FindName, kCantOpenReportMessage);
        ClearLogProgress(dlg);
        return outcome;
    case ReportNameOutcome::Created:
        break;
    }
    if (WriteReportFile(name, text) != ReportWrite::Written) {
        outcome.failedPath = name.path;
        outcome.reason = name.reason;
        outcome = FailedAt(dlg, outcome, LogJobStep::WriteFile, kCantWriteFileMessage + name.path);
        ClearLogProgress(dlg);
        return outcome;
    }
    outcome.path = name.path;
    dlg.OpenInViewer(name.path);
    if (!SendBareCommand(command::ClearLog)) {
        return FailedAt(dlg, outcome, LogJobStep::ClearLog, kCantClearLogMessage);
    }
    ShowLogDone(dlg);
    ClearLogProgress(dlg);
    outcome.end = LogJobEnd::Done;
    return outcome;
}

} // namespace

LogJobOutcome ServiceReportJob(CPanelData& dlg)
{
    LogJobOutcome outcome;
    // The size is read from the reply here, so LogAvailable stays as the
    // download's query left it.
    if (!SendCommand(command::ReadLogSize, nullptr, 0)) {
        // A raised request waits for a cycle in which the size is known.
        if (ServiceState.ReportRequest.IsRaised()) {
            outcome.end = LogJobEnd::Failed;
            outcome.failedStep = LogJobStep::SizeQuery;
        }
        return outcome;
    }
    if (!ServiceState.ReportRequest.IsRaised()) {
        return outcome;
    }
    ServiceState.ReportRequest.Clear();
    const std::uint32_t size = ReplyWord(kReplyDataByte);
    outcome.logBytes = size;
    if (size == 0) {
        return outcome;
    }
    if (size > kLogBufferSize) {
        return FailedAt(dlg, outcome, LogJobStep::TooLarge, kLogTooLargeMessage);
    }

    const std::unique_ptr<std::uint8_t[]> pInitTxtBuffer(new (std::nothrow) std::uint8_t[kTemplateBufferSize]);
    if (!pInitTxtBuffer) {
        return FailedAt(dlg, outcome, LogJobStep::Memory, kNoTemplateMemoryMessage);
    }
    const std::unique_ptr<std::uint8_t[]> pBuffer(new (std::nothrow) std::uint8_t[kLogBufferSize]);
    if (!pBuffer) {
        return FailedAt(dlg, outcome, LogJobStep::Memory, kNoReportLogMemoryMessage);
    }

    switch (RunLogReadLoop(size, {pBuffer.get(), kLogBufferSize}, dlg, ReadLogChunk)) {
    case LogReadOutcome::Complete:
        break;
    case LogReadOutcome::Stopped:
        ClearLogProgress(dlg);
        outcome.end = LogJobEnd::Stopped;
        return outcome;
    case LogReadOutcome::Failed:
    case LogReadOutcome::TooLarge:
        return FailedAt(dlg, outcome, LogJobStep::ReadLog, "");
    }

    const std::string dateLine = ReportDateLine(ReportClockNow(dlg.Run()));
    std::optional<std::string> templateText;
    for (const std::string& path : ReportTemplatePaths(dlg.Run())) {
        templateText = ReadReportTemplate(path, {pInitTxtBuffer.get(), kTemplateBufferSize});
        if (templateText) {
            break;
        }
    }
    if (!templateText) {
        dlg.ShowMessage(kCantReadTemplateMessage, kNoCaption);
    }
    const std::optional<std::string> text =
        BuildReportText(dateLine, templateText.value_or(std::string()), {pBuffer.get(), size}, KeepRunning);
    if (!text) {
        ClearLogProgress(dlg);
        outcome.end = LogJobEnd::Stopped;
        return outcome;
    }
    return StoreAndOpenReport(dlg, *text, outcome);
}

} // namespace tolvane
