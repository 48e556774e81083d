#pragma once
// What changed on the bus since the last look: testers that arrived, that
// left, and that changed (another program took or let go of one, it answers
// with another identity, it moved). A look enumerates the bus; only a tester
// that arrived free, or that another program has just let go, is claimed for
// a moment and asked its identity as the listing asks it. Between looks no
// tester is held, and whether another program holds one is read without
// claiming it, so a watch never turns away a program that wants a tester.
//
// One thread (the one that looks), while no session of this program holds a
// tester.

#include <vector>

#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "status/TesterListing.h"

namespace tolvane {

class HidBackend;

enum class TesterEventKind { Added, Removed, Changed };

struct TesterEvent {
    TesterEventKind kind = TesterEventKind::Added;
    // As the listing shows it now; for one that left, as it was last seen.
    ListedTester tester;
};

class TesterWatch {
public:
    // keepRunning: a dropped flag stops the identity queries after the
    // exchange in flight. backend must outlive the watch.
    TesterWatch(HidBackend& backend, const ReplyLimits& limits, const SharedByte& keepRunning);

    // The events since the last look, removals first, then the testers in
    // enumeration order; the first look finds every attached tester added.
    std::vector<TesterEvent> Look();

private:
    // A tester seen again: what the listing would show now.
    ListedTester Again(const ListedTester& before, const HidInterfaceInfo& info);

    HidBackend& backend_;
    const ReplyLimits limits_;
    const SharedByte& keepRunning_;
    std::vector<ListedTester> known_;  // as last seen, in enumeration order
};

} // namespace tolvane
