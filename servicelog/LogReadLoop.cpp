#include "servicelog/LogReadLoop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "device/Commands.h"

namespace tolvane {

std::uint32_t LogProgressPercent(std::uint32_t position, std::uint32_t size)
{
    return size == 0 ? kFullPercent : position * kFullPercent / size;
}

LogReadOutcome RunLogReadLoop(std::uint32_t size, std::span<std::uint8_t> buffer, TesterSession& session,
                              JobSink& sink, const LogChunkReader& readChunk)
{
    if (size == 0 || size > buffer.size()) {
        return LogReadOutcome::TooLarge;
    }
    // Each chunk lands here first, so a count that the tester gets wrong can
    // never carry bytes past the end of the buffer.
    std::array<std::uint8_t, kReplyMaxData> chunk{};
    std::uint32_t position = 0;
    std::optional<std::uint32_t> told;  // nothing yet: the first chunk's percent is told, 0 too
    sink.PhaseBegan({ProgressRow::Log});
    for (;;) {
        std::uint32_t length = 0;
        if (!readChunk(chunk.data(), length) || length > chunk.size()) {
            return LogReadOutcome::Failed;
        }
        // position < size <= buffer.size() here: the loop ends once it reaches size.
        const std::size_t room = buffer.size() - position;
        std::memcpy(buffer.data() + position, chunk.data(), std::min<std::size_t>(length, room));
        position += length;

        const std::uint32_t progress = LogProgressPercent(position, size);
        if (progress != told) {
            sink.PhaseMoved(ProgressRow::Log, progress);
            told = progress;
        }
        sink.ShowChanges();

        if (session.StopRequested()) {
            return LogReadOutcome::Stopped;
        }
        if (position >= size) {
            return LogReadOutcome::Complete;
        }
    }
}

} // namespace tolvane
