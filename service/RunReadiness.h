#pragma once
// Whether the tester a run serves can be worked on after the run's first
// poll: the one readiness check of every front end that runs one job (the
// command line's single run, each tester of its update of several). It is
// found, no other program holds it, it is the one asked for (a serial
// selector: the serial the tester itself reports), it answers, and no stop
// came. What each front end says about it is its own.
//
// The thread that runs the session's jobs.

#include <optional>
#include <string>

#include "device/TesterHolder.h"
#include "device/TesterSelector.h"
#include "device/TesterSession.h"

namespace tolvane {

enum class Readiness {
    Ready,
    Held,              // another program holds it (see holder)
    HeldWhileStopped,  // held, and a stop came while waiting for it
    OtherSerial,       // its descriptor named it, its own answer names another serial
    NotFound,
    PermissionDenied,  // attached, but this user may not open it
    NotAnswering,      // found, but its identity could not be read
    Stopped,           // a stop came
};

struct RunReadiness {
    Readiness state = Readiness::Ready;
    std::optional<TesterHolder> holder;  // Held, HeldWhileStopped
};

// Who holds the session's tester, while it is not ours; nothing when no
// other program holds it.
const std::optional<TesterHolder>& HeldElsewhere(const TesterSession& session);

// selector: the --tester that chose the tester, if one did.
RunReadiness JudgeReadiness(const TesterSession& session, const std::optional<TesterSelector>& selector);

} // namespace tolvane
