#pragma once
// Every fixed pause of the worker goes through PauseWorker, so that a run can
// have its cycles, reconnection waits and job pauses taken by its own pacer
// (RunContext::pacer) instead of sleeping them out. The product's pause
// lengths are named where they are used; only the clock is replaced.

#include <chrono>
#include <functional>

namespace tolvane {

using Milliseconds = std::chrono::milliseconds;

inline constexpr Milliseconds kCyclePause{300};

// Takes one pause instead of sleeping: a recorder, a shortened sleep.
using Pacer = std::function<void(Milliseconds)>;

struct RunContext;

// Worker thread: sleeps for the given time, or hands it to the run's pacer.
void PauseWorker(const RunContext& run, Milliseconds duration);

} // namespace tolvane
