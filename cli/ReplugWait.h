#pragma once
// With --yes, a tester whose old bootloader was just updated must be power
// cycled before anything more is sent: the command line waits for it to leave
// the bus and come back, as the technician does before confirming the window's
// "Achtung" box. Progress goes to the console: a line when it left, one when it
// is back, and a countdown (redrawn on a terminal, every ten seconds elsewhere).
//
// The thread that runs the jobs (it blocks the pass, as the box does).

#include <functional>

#include "cli/Console.h"
#include "common/Pacing.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"

namespace tolvane::cli {

// How often the bus is looked at while waiting.
inline constexpr Milliseconds kReplugProbeInterval{300};

enum class ReplugResult {
    Replugged,     // it left and came back
    NotUnplugged,  // still there when the time was up
    NotBack,       // it left but did not come back in time
    Stopped,       // the run's keepRunning was dropped (Ctrl-C)
};

// testerPresent: whether a tester is on the bus now. limit: the time given for
// both; counted in probes, each followed by PauseWorker(run, kReplugProbeInterval).
// keepRunning: the run's stop flag.
ReplugResult WaitForReplug(Console& console, const std::function<bool()>& testerPresent, Milliseconds limit,
                           const RunContext& run, const SharedByte& keepRunning);

} // namespace tolvane::cli
