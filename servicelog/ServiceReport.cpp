#include "servicelog/ServiceReport.h"

#include <cstring>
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

bool KeepRunning() { return ServiceState.RunningFlag.IsRaised(); }

std::string_view ProgramFolderText()
{
    const auto& folder = ServiceState.ProgramFolder;
    return {folder.data(), strnlen(folder.data(), folder.size())};
}

// The steps after the text is built: name, file, viewer, ClearLog, panel.
void StoreAndOpenReport(CPanelData& dlg, const std::string& text)
{
    // One copy of the folder: the window may change it meanwhile.
    ReportName name = CreateReportFile(dlg.FirmwareFolder(), KeepRunning);
    switch (name.outcome) {
    case ReportNameOutcome::Stopped:
        ClearLogProgress(dlg);
        return;
    case ReportNameOutcome::NoneFree:
        dlg.ShowMessage(kCantOpenReportMessage, kNoCaption);
        ClearLogProgress(dlg);
        return;
    case ReportNameOutcome::Created:
        break;
    }
    if (WriteReportFile(name, text) != ReportWrite::Written) {
        dlg.ShowMessage(kCantWriteFileMessage + name.path, kNoCaption);
        ClearLogProgress(dlg);
        return;
    }
    dlg.OpenInViewer(name.path);
    if (!SendBareCommand(command::ClearLog)) {
        dlg.ShowMessage(kCantClearLogMessage, kNoCaption);
        return;
    }
    ShowLogDone(dlg);
    ClearLogProgress(dlg);
}

} // namespace

void ServiceReportJob(CPanelData& dlg)
{
    // The size is read from the reply here, so LogAvailable stays as the
    // download's query left it.
    if (!SendCommand(command::ReadLogSize, nullptr, 0)) {
        return;
    }
    if (!ServiceState.ReportRequest.IsRaised()) {
        return;
    }
    ServiceState.ReportRequest.Clear();
    const std::uint32_t size = ReplyWord(kReplyDataByte);
    if (size == 0) {
        return;
    }
    if (size > kLogBufferSize) {
        dlg.ShowMessage(kLogTooLargeMessage, kNoCaption);
        return;
    }

    const std::unique_ptr<std::uint8_t[]> pInitTxtBuffer(new (std::nothrow) std::uint8_t[kTemplateBufferSize]);
    if (!pInitTxtBuffer) {
        dlg.ShowMessage(kNoTemplateMemoryMessage, kNoCaption);
        return;
    }
    const std::unique_ptr<std::uint8_t[]> pBuffer(new (std::nothrow) std::uint8_t[kLogBufferSize]);
    if (!pBuffer) {
        dlg.ShowMessage(kNoReportLogMemoryMessage, kNoCaption);
        return;
    }

    switch (RunLogReadLoop(size, {pBuffer.get(), kLogBufferSize}, dlg, ReadLogChunk)) {
    case LogReadOutcome::Complete:
        break;
    case LogReadOutcome::Stopped:
        ClearLogProgress(dlg);
        return;
    case LogReadOutcome::Failed:
    case LogReadOutcome::TooLarge:
        return;
    }

    const std::string dateLine = ReportDateLine(ReportClockNow());
    const std::optional<std::string> templateText =
        ReadReportTemplate(TemplatePath(ProgramFolderText()), {pInitTxtBuffer.get(), kTemplateBufferSize});
    if (!templateText) {
        dlg.ShowMessage(kCantReadTemplateMessage, kNoCaption);
    }
    const std::optional<std::string> text =
        BuildReportText(dateLine, templateText.value_or(std::string()), {pBuffer.get(), size}, KeepRunning);
    if (!text) {
        ClearLogProgress(dlg);
        return;
    }
    StoreAndOpenReport(dlg, *text);
}

} // namespace tolvane
