// The watch of the bus: testers that arrive, leave, are taken and let go by
// another session, each said once; a look at an unchanged bus sends nothing,
// and a tester another session holds is never opened.

#include <gtest/gtest.h>

#include <vector>

#include "common/SharedByte.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "status/TesterWatch.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"

namespace tolvane {
namespace {

using tester::Fault;
using tester::InProcessHid;
using tester::VirtualTester;

struct Seen {
    TesterEventKind kind;
    std::optional<std::int32_t> serial;
    bool held;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Summary(const std::vector<TesterEvent>& events)
{
    std::vector<Seen> seen;
    for (const TesterEvent& event : events) {
        seen.push_back({event.kind, event.tester.serial, event.tester.heldBy.has_value()});
    }
    return seen;
}

TEST(TesterWatch, SaysEachArrivalDepartureAndChangeOnceAndLeavesAQuietBusAlone)
{
    VirtualTester first;
    VirtualTester second;
    first.identity().serialNumber = 4711;
    second.identity().serialNumber = 4712;
    InProcessHid bus(InProcessHid::Claims::OnePerTester);
    bus.Attach(first);
    bus.Attach(second);
    SharedByte running;
    running.Raise();
    TesterWatch watch(bus, {}, running);
    using Kind = TesterEventKind;

    EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Added, 4711, false}, {Kind::Added, 4712, false}}));
    const unsigned opened = bus.TimesOpened(first) + bus.TimesOpened(second);
    EXPECT_TRUE(watch.Look().empty());
    EXPECT_EQ(bus.TimesOpened(first) + bus.TimesOpened(second), opened) << "a quiet bus is only enumerated";

    second.Unplug();
    EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Removed, 4712, false}}));
    second.Replug();
    EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Added, 4712, false}}));

    {
        CHidDevice holder(bus);  // another session takes the first tester
        holder.Serve({"inprocess:0", std::nullopt});
        ASSERT_TRUE(holder.FindDevice());
        const unsigned openedBefore = bus.TimesOpened(first);
        EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Changed, std::nullopt, true}}));
        EXPECT_TRUE(watch.Look().empty());
        EXPECT_EQ(bus.TimesOpened(first), openedBefore) << "a held tester is never opened";
        first.identity().serialNumber = 4713;  // as if its holder had changed it
    }
    EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Changed, 4713, false}}));
    EXPECT_TRUE(watch.Look().empty());
}

TEST(TesterWatch, ASilentOrLeavingTesterHoldsUpNobody)
{
    using Kind = TesterEventKind;
    struct Case {
        const char* what;
        Fault fault;  // on the first tester's first ReadHwRevision
        std::vector<Seen> firstLook;
        std::vector<Seen> secondLook;  // the fault was for one request only
    } const cases[] = {
        {"silent: shown unread, asked nothing more, asked again next look", Fault::NoReply,
         {{Kind::Added, std::nullopt, false}, {Kind::Added, 4712, false}}, {{Kind::Changed, 4711, false}}},
        {"leaving while asked: never shown as a tester", Fault::Unplug, {{Kind::Added, 4712, false}}, {}},
    };
    for (const Case& c : cases) {
        VirtualTester first;
        VirtualTester second;
        first.identity().serialNumber = 4711;
        second.identity().serialNumber = 4712;
        first.InjectFault(command::ReadHwRevision, 1, c.fault);
        InProcessHid bus(InProcessHid::Claims::OnePerTester);
        bus.Attach(first);
        bus.Attach(second);
        SharedByte running;
        running.Raise();
        TesterWatch watch(bus, WatchReplyLimits(RunContext{}), running);  // the product's

        EXPECT_EQ(Summary(watch.Look()), c.firstLook) << c.what;
        EXPECT_EQ(first.Transcript().size(), 1u) << c.what << ": asked nothing after the failed query";
        EXPECT_EQ(bus.LastReadTimeoutMs(), kWatchReplyMs) << c.what << ": the watch's own short wait";
        EXPECT_EQ(Summary(watch.Look()), c.secondLook) << c.what;
        if (c.fault == Fault::Unplug) {
            first.Replug();
            EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Added, 4711, false}})) << c.what;
        }
    }
}

TEST(TesterWatch, AKnownTesterLeavingWhileAskedAgainIsRemoved)
{
    VirtualTester first;
    first.identity().serialNumber = 4711;
    first.InjectFault(command::ReadHwRevision, 1, Fault::NoReply);
    InProcessHid bus(InProcessHid::Claims::OnePerTester);
    bus.Attach(first);
    SharedByte running;
    running.Raise();
    TesterWatch watch(bus, {}, running);
    using Kind = TesterEventKind;
    EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Added, std::nullopt, false}}));
    first.InjectFault(command::ReadHwRevision, 1, Fault::Unplug);  // asked again, it goes
    EXPECT_EQ(Summary(watch.Look()), (std::vector<Seen>{{Kind::Removed, std::nullopt, false}}));
    EXPECT_TRUE(watch.Look().empty());
}

} // namespace
} // namespace tolvane
