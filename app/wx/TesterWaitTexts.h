#pragma once
// The window's texts of the pass's wait for its tester after the bootloader
// (common/JobSink.h TesterWait): what the status line says while it lasts,
// with the seconds left ("Tester startet neu – nicht abziehen (87 s)"), and
// the event list's line for each of its steps that the technician should
// find there later: the restart, each step of a power cycle, the return.
//
// Pure functions of the waits told; translated. Any thread.

#include <optional>
#include <string>

#include "common/JobSink.h"

namespace tolvane::wx {

// The status line's text while the wait lasts; nothing once it is over.
std::optional<std::string> WaitStatusText(const TesterWait& wait);

// The event list's line when the wait moves from `before` (the wait told
// last, or one that is over) to `now`; nothing when the move is no news
// (only the seconds changed, or a restarting tester went away).
std::optional<std::string> WaitEventText(const TesterWait& before, const TesterWait& now);

// Whether the wait is still on: the tester's leaving and coming back are its
// own, not a tester lost and found.
bool WaitLasts(const TesterWait& wait);

} // namespace tolvane::wx
