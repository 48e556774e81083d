#include "servicelog/LogDownload.h"

#include <memory>
#include <new>

#include "common/ServiceState.h"
#include "device/Commands.h"
#include "servicelog/LogFile.h"
#include "servicelog/LogMessages.h"
#include "servicelog/LogProgressDisplay.h"
#include "servicelog/LogReadLoop.h"

namespace tolvane {

namespace {
constexpr const char* kNoCaption = "";
} // namespace

void LogDownloadJob(CPanelData& dlg)
{
    std::uint32_t size = 0;
    if (!ReadLogSize(size)) {
        return;  // a raised request waits for a cycle in which the size is known
    }
    if (!ServiceState.LogRequest.IsRaised()) {
        return;
    }
    ServiceState.LogRequest.Clear();
    if (size == 0) {
        return;
    }
    if (size > kLogBufferSize) {
        dlg.ShowMessage(kLogTooLargeMessage, kNoCaption);
        return;
    }

    const std::string path = dlg.LogPath();
    LogFile file(path);
    if (!file.IsOpen()) {
        dlg.ShowMessage(kCantOpenLogFileMessage, kNoCaption);
        return;
    }
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kLogBufferSize]);
    if (!buffer) {
        dlg.ShowMessage(kNoLogMemoryMessage, kNoCaption);
        return;
    }

    // The whole log is collected before the file is touched, so a download
    // that fails or is stopped part-way leaves the file as it was.
    if (RunLogReadLoop(size, {buffer.get(), kLogBufferSize}, dlg, ReadLogChunk) != LogReadOutcome::Complete) {
        return;
    }
    // Bytes that the last chunk delivered beyond the size are dropped here.
    // The log is cleared only once its block is safely in the file.
    if (!file.AppendBlockAndClose({buffer.get(), size})) {
        dlg.ShowMessage(kCantWriteFileMessage + path, kNoCaption);
        return;
    }
    if (!SendBareCommand(command::ClearLog)) {
        dlg.ShowMessage(kCantClearLogMessage, kNoCaption);
        return;
    }
    ShowLogDone(dlg);
    ClearLogProgress(dlg);
}

} // namespace tolvane
