#include "servicelog/LogDownload.h"

#include <memory>
#include <new>
#include <string>

#include "device/Commands.h"
#include "servicelog/LogFile.h"
#include "servicelog/LogMessages.h"
#include "servicelog/LogProgressDisplay.h"
#include "servicelog/LogReadLoop.h"

namespace tolvane {

LogJobOutcome LogDownloadJob(TesterSession& session, const std::optional<LogRequest>& request, JobSink& sink)
{
    LogJobOutcome outcome;
    std::uint32_t size = 0;
    if (!ReadLogSize(session, size)) {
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
    outcome.logBytes = size;
    if (size == 0) {
        return outcome;
    }
    if (size > kLogBufferSize) {
        return FailedAt(sink, outcome, LogJobStep::TooLarge, kLogTooLargeMessage);
    }

    const std::string& path = request->path;
    LogFile file = request->descriptor >= 0 ? LogFile(request->descriptor) : LogFile(path);
    if (!file.IsOpen()) {
        outcome.failedPath = path;
        outcome.reason = file.FailureReason();
        return FailedAt(sink, outcome, LogJobStep::OpenFile, kCantOpenLogFileMessage);
    }
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kLogBufferSize]);
    if (!buffer) {
        return FailedAt(sink, outcome, LogJobStep::Memory, kNoLogMemoryMessage);
    }

    // The whole log is collected before the file is touched, so a download
    // that fails or is stopped part-way leaves the file as it was.
    const LogChunkReader readChunk = [&session](std::uint8_t* destination, std::uint32_t& length) {
        return ReadLogChunk(session, destination, length);
    };
    switch (RunLogReadLoop(size, {buffer.get(), kLogBufferSize}, session, sink, readChunk)) {
    case LogReadOutcome::Complete:
        break;
    case LogReadOutcome::Stopped:
        EndLogStopped(sink);
        outcome.end = LogJobEnd::Stopped;
        return outcome;
    case LogReadOutcome::Failed:
    case LogReadOutcome::TooLarge:
        return FailedAt(sink, outcome, LogJobStep::ReadLog, "");
    }
    // Bytes that the last chunk delivered beyond the size are dropped here.
    // The log is cleared only once its block is safely in the file.
    const StreamWait wait{[&session] { return session.StopRequested(); }, sink.Run().streamStallLimit};
    if (!file.AppendBlockAndClose({buffer.get(), size}, wait)) {
        if (file.Stopped()) {
            // Standard output's reader may have had part of the block; the tester keeps its log.
            EndLogStopped(sink);
            outcome.end = LogJobEnd::Stopped;
            return outcome;
        }
        outcome.failedPath = path;
        outcome.reason = file.FailureReason();
        return FailedAt(sink, outcome, LogJobStep::WriteFile, kCantWriteFileMessage + path);
    }
    outcome.path = path;
    if (!SendBareCommand(session, command::ClearLog)) {
        return FailedAt(sink, outcome, LogJobStep::ClearLog, kCantClearLogMessage);
    }
    ShowLogDone(sink);
    ClearLogProgress(sink);
    outcome.end = LogJobEnd::Done;
    return outcome;
}

} // namespace tolvane
