#pragma once
// What changed on the bus since the last look: testers that arrived, that
// left, and that changed (another program took or let go of one, it answers
// with another identity, it moved). A look enumerates the bus; only a tester
// that arrived free, or that another program has just let go, is claimed for
// a moment and asked its identity as the listing asks it. Between looks no
// tester is held, and whether another program holds one is read without
// claiming it, so a watch never turns away a program that wants a tester.
//
// The watch answers within a second of a change: its identity queries wait
// for each reply only as long as WatchReplyLimits says, a tester that gives no reply is asked nothing more in that look
// and again in the next, and a tester whose queries failed because it left
// meanwhile is "removed" (or never "added"), not "changed" to an unknown one.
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

// The watch's limits for its identity queries: the run's watchReplyMs
// (common/RunContext.h) for every reply.
ReplyLimits WatchReplyLimits(const RunContext& run);

struct TesterEvent {
    TesterEventKind kind = TesterEventKind::Added;
    // As the listing shows it now; for one that left, as it was last seen.
    ListedTester tester;
};

class TesterWatch {
public:
    // keepRunning: a dropped flag stops the identity queries after the
    // exchange in flight. limits: for the identity queries, WatchReplyLimits.
    // backend must outlive the watch.
    TesterWatch(HidBackend& backend, const ReplyLimits& limits, const SharedByte& keepRunning);

    // The events since the last look, removals first, then the testers in
    // enumeration order (one found gone while it was asked removed in its
    // place); the first look finds every attached tester added.
    std::vector<TesterEvent> Look();

private:
    // A tester seen again: what the listing would show now.
    ListedTester Again(const ListedTester& before, const HidInterfaceInfo& info);
    // Whether a tester whose queries read nothing is still on the bus.
    bool StillThere(const ListedTester& listed);

    HidBackend& backend_;
    const ReplyLimits limits_;
    const SharedByte& keepRunning_;
    std::vector<ListedTester> known_;  // as last seen, in enumeration order
};

} // namespace tolvane
