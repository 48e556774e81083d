#pragma once
// The log read loop: the chunked transfer of the tester's whole service log
// into a download buffer, shared by the log download and the service report.
// It begins the log's phase in the sink and tells each new whole percent,
// shown after every chunk, and stops at once when the session is asked to
// stop; the job that called it ends the phase (servicelog/LogProgressDisplay.h).
//
// The thread that runs the session's jobs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "common/JobSink.h"
#include "device/TesterSession.h"

namespace tolvane {

// Size of the download buffer of both jobs; a larger log is refused.
inline constexpr std::size_t kLogBufferSize = 4'000'000;

enum class LogReadOutcome {
    Complete,  // at least size bytes have arrived; bytes past size are not kept
    Failed,    // a chunk request failed
    Stopped,   // RunningFlag dropped
    TooLarge,  // size does not fit the buffer; nothing was requested
};

// Reads the next chunk (at most kReplyMaxData bytes) into destination and sets
// length; false when the exchange failed. The product reads with ReadLogChunk
// on the session.
using LogChunkReader = std::function<bool(std::uint8_t* destination, std::uint32_t& length)>;

// Whole percent of position in size, in 32-bit unsigned arithmetic as the
// progress bar has always been fed; may exceed 100 on a last chunk past size.
std::uint32_t LogProgressPercent(std::uint32_t position, std::uint32_t size);

// size must not be 0. Chunks are stored in order from buffer[0]; nothing is
// ever stored past the buffer, whatever counts the tester sends (bytes of a
// last chunk that lie beyond the buffer also lie beyond size and are dropped).
LogReadOutcome RunLogReadLoop(std::uint32_t size, std::span<std::uint8_t> buffer, TesterSession& session,
                              JobSink& sink, const LogChunkReader& readChunk);

} // namespace tolvane
