#pragma once
// Every fixed pause of the worker goes through PauseWorker, so tests can run
// cycles, reconnection waits and job pauses without waiting them out. The
// product's pause lengths are named where they are used; only the clock is
// replaced here.

#include <chrono>
#include <functional>

namespace tolvane {

using Milliseconds = std::chrono::milliseconds;

inline constexpr Milliseconds kCyclePause{300};

// Worker thread: sleeps for the given time (or whatever the installed pacer does).
void PauseWorker(Milliseconds duration);

// Tests: replace the pacer (for example with a recorder that does not sleep).
// Passing an empty function restores real sleeping. Not thread-safe against a
// running worker: install before the worker starts.
using Pacer = std::function<void(Milliseconds)>;
void SetPacerForTests(Pacer pacer);

} // namespace tolvane
