#pragma once
// Whether "Update:", "Lesen Log" and "Druckbericht" may be pressed now, and
// why not: the worker says when a job may start (a tester is there, its log
// is not empty), and the window holds all three back while a transfer of a
// pass or a log job is under way, so nothing is asked for that would wait
// behind it. A greyed button says why in its tooltip.
//
// Pure; window thread.

#include <optional>

#include "app/wx/CloseQuestion.h"
#include "app/wx/JobNews.h"
#include "common/JobSink.h"

namespace tolvane::wx {

// A pass that is sending (or between its modules) or a log job that took its request.
bool WorkUnderWay(const JobActivity& activity, const PassRows& rows);

struct ButtonState {
    bool enabled = false;
    // Why it is greyed (as written, to translate where it is shown); nothing
    // when enabled or when there is nothing to say.
    std::optional<const char*> why;
};

// live: what the worker last allowed; connected: a tester is attached;
// logAvailable: its log is not empty.
ButtonState JobButtonState(JobButton button, bool live, bool busy, bool connected, bool logAvailable);

} // namespace tolvane::wx
