#pragma once
// Which tester a window serves, decided before each of its cycle's polls.
// Started for a selector, the window looks the selector up again whenever its
// tester is not connected (by enumeration alone, nothing opened: a serial by
// the USB descriptor's serial string), so it waits for that tester and never
// takes another. Started without one, it takes the first free tester, and
// once it has one follows that one by its USB port (so a tester restarting
// in an update is never exchanged for another one on the bench); when its
// tester is gone, the first free tester again.
//
// Worker thread only (the session's device is the worker's).

#include <optional>

#include "device/TesterSelector.h"
#include "device/TesterSession.h"

namespace tolvane {

class ServedTester {
public:
    explicit ServedTester(std::optional<TesterSelector> selector) : selector_(std::move(selector)) {}

    // Tells the session's device which tester its next discovery may take.
    void BeforePoll(TesterSession& session) const;
    // Holds on to the tester the poll found, where its port is known.
    void AfterPoll(TesterSession& session) const;

private:
    std::optional<TesterSelector> selector_;
};

} // namespace tolvane
