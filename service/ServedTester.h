#pragma once
// Which tester a window serves, decided before each of its cycle's polls.
// Started for a selector, the window looks the selector up again whenever its
// tester is not connected, so it waits for that tester and never takes
// another: by enumeration first (a serial by the USB descriptor's serial
// string); a serial that no descriptor carries by the serial numbers the
// testers report, each free tester asked once while it stays attached (as
// the command line's listing asks them). A tester found by its descriptor
// that then reports another serial is let go at once, before any job runs
// on it, and not taken again while it stays attached. Started without one,
// it takes the first free tester and, once it has one, follows that one by
// its USB port (so a tester restarting in an update is never exchanged for
// another one on the bench); when its tester is gone, the first free tester
// again.
//
// Worker thread only (the session's device is the worker's).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/JobSink.h"
#include "device/TesterSelector.h"
#include "device/TesterSession.h"

namespace tolvane {

class ServedTester {
public:
    explicit ServedTester(std::optional<TesterSelector> selector) : selector_(std::move(selector)) {}

    // Tells the session's device which tester its next discovery may take.
    // A stop of the session's jobs ends the questions to the testers after
    // the exchange in flight.
    void BeforePoll(TesterSession& session);
    // Holds on to the tester the poll found, where its port is known; lets
    // go of one that reports another serial than the one asked for (the
    // sink shows it gone).
    void AfterPoll(TesterSession& session, JobSink& sink);

private:
    std::optional<TesterChoice> Lookup(TesterSession& session);

    std::optional<TesterSelector> selector_;
    // What the testers attached now reported as their serial (nothing where
    // it could not be read), by node: asked once each.
    std::map<std::string, std::optional<std::int32_t>> reported_;
};

} // namespace tolvane
