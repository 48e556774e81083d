#include "servicelog/LogReadLoop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "common/DisplayFormat.h"
#include "device/Commands.h"

namespace tolvane {

namespace {
constexpr std::uint32_t kFullPercent = 100;
constexpr std::uint32_t kLargestProgressByte = std::numeric_limits<std::uint8_t>::max();
} // namespace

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
        // The bar shows anything above 100 as full; a byte must not wrap to a small value.
        session.LogProgress.Store(static_cast<std::uint8_t>(std::min(progress, kLargestProgressByte)));
        if (progress < kFullPercent) {
            sink.ShowProgress(ProgressRow::Log, FormatPercent(progress));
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
