#include "servicelog/ServiceReport.h"

#include <memory>
#include <new>
#include <string_view>

#include "device/Commands.h"
#include "device/TesterSession.h"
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

// The steps after the text is built: name, file, viewer, ClearLog, progress.
LogJobOutcome StoreAndOpenReport(TesterSession& session, const ReportRequest& request, JobSink& sink,
                                 const std::string& text, LogJobOutcome outcome)
{
    const std::string& folder = request.folder;
    ReportName name = CreateReportFile(folder, [&session] { return !session.StopRequested(); });
    switch (name.outcome) {
    case ReportNameOutcome::Stopped:
        EndLogStopped(sink);
        ClearLogProgress(sink);
        outcome.end = LogJobEnd::Stopped;
        return outcome;
    case ReportNameOutcome::NoneFree:
        outcome.failedPath = folder;
        outcome.reason = name.reason.empty() ? kAllReportNamesTaken : name.reason;
        outcome = FailedAt(sink, outcome, LogJobStep::FindName, kCantOpenReportMessage);
        ClearLogProgress(sink);
        return outcome;
    case ReportNameOutcome::Created:
        break;
    }
    if (WriteReportFile(name, text) != ReportWrite::Written) {
        outcome.failedPath = name.path;
        outcome.reason = name.reason;
        outcome = FailedAt(sink, outcome, LogJobStep::WriteFile, kCantWriteFileMessage + name.path);
        ClearLogProgress(sink);
        return outcome;
    }
    outcome.path = name.path;
    sink.ShowFile(name.path);
    if (!SendBareCommand(session, command::ClearLog)) {
        return FailedAt(sink, outcome, LogJobStep::ClearLog, kCantClearLogMessage);
    }
    ShowLogDone(sink);
    ClearLogProgress(sink);
    outcome.end = LogJobEnd::Done;
    return outcome;
}

} // namespace

LogJobOutcome ServiceReportJob(TesterSession& session, const std::optional<ReportRequest>& request,
                               JobSink& sink)
{
    LogJobOutcome outcome;
    // The size is read from the reply here, so LogAvailable stays as the
    // download's query left it.
    if (!SendCommand(session, command::ReadLogSize, nullptr, 0)) {
        // A request waits for a run in which the size is known.
        if (request) {
            outcome.end = LogJobEnd::Failed;
            outcome.failedStep = LogJobStep::SizeQuery;
        }
        return outcome;
    }
    if (!request) {
        return outcome;
    }
    outcome.requestTaken = true;
    const std::uint32_t size = ReplyWord(session, kReplyDataByte);
    outcome.logBytes = size;
    if (size == 0) {
        return outcome;
    }
    if (size > kLogBufferSize) {
        return FailedAt(sink, outcome, LogJobStep::TooLarge, kLogTooLargeMessage);
    }

    const std::unique_ptr<std::uint8_t[]> pInitTxtBuffer(new (std::nothrow) std::uint8_t[kTemplateBufferSize]);
    if (!pInitTxtBuffer) {
        return FailedAt(sink, outcome, LogJobStep::Memory, kNoTemplateMemoryMessage);
    }
    const std::unique_ptr<std::uint8_t[]> pBuffer(new (std::nothrow) std::uint8_t[kLogBufferSize]);
    if (!pBuffer) {
        return FailedAt(sink, outcome, LogJobStep::Memory, kNoReportLogMemoryMessage);
    }

    const LogChunkReader readChunk = [&session](std::uint8_t* destination, std::uint32_t& length) {
        return ReadLogChunk(session, destination, length);
    };
    switch (RunLogReadLoop(size, {pBuffer.get(), kLogBufferSize}, session, sink, readChunk)) {
    case LogReadOutcome::Complete:
        break;
    case LogReadOutcome::Stopped:
        EndLogStopped(sink);
        ClearLogProgress(sink);
        outcome.end = LogJobEnd::Stopped;
        return outcome;
    case LogReadOutcome::Failed:
    case LogReadOutcome::TooLarge:
        return FailedAt(sink, outcome, LogJobStep::ReadLog, "");
    }

    const std::string dateLine = ReportDateLine(ReportClockNow(sink.Run()));
    std::optional<std::string> templateText;
    for (const std::string& path : request->templatePaths) {
        templateText = ReadReportTemplate(path, {pInitTxtBuffer.get(), kTemplateBufferSize});
        if (templateText) {
            break;
        }
    }
    if (!templateText) {
        sink.Notice(kCantReadTemplateMessage, kNoCaption);
    }
    const std::optional<std::string> text =
        BuildReportText(dateLine, templateText.value_or(std::string()), {pBuffer.get(), size},
                        [&session] { return !session.StopRequested(); });
    if (!text) {
        EndLogStopped(sink);
        ClearLogProgress(sink);
        outcome.end = LogJobEnd::Stopped;
        return outcome;
    }
    return StoreAndOpenReport(session, *request, sink, *text, outcome);
}

} // namespace tolvane
