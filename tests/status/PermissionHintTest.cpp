// The hint at a missing udev rule, through the connection poll: a tester that
// is on the bus but refuses to open brings one message box per run, naming
// the rule and its folder; an empty bus or a reachable tester brings none.

#include "status/PermissionHint.h"

#include <gtest/gtest.h>

#include <string>

#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "status/ConnectionPoll.h"
#include "tester/InProcessHid.h"
#include "tests/support/TesterFixture.h"

namespace tolvane {
namespace {

using testing::TesterFixture;

class PermissionHint : public TesterFixture {
protected:
    void Poll(int times) { Poll(session, times); }
    void Poll(TesterSession& on, int times)
    {
        for (int i = 0; i < times; ++i) {
            PollConnection(on, panel);
        }
    }
};

TEST_F(PermissionHint, RefusedTesterIsNamedOnceWithTheRuleAndItsFolder)
{
    tester.Unplug();
    hid.AttachUnopenable();

    PollConnection(session, panel);
    ASSERT_EQ(panel.messages.size(), 1u);
    const std::string& text = panel.messages[0].text;
    EXPECT_NE(text.find("70-tolvane-tester.rules"), std::string::npos) << text;
    EXPECT_NE(text.find("/usr/lib/udev/rules.d"), std::string::npos) << text;
    EXPECT_NE(text.find("abziehen und wieder anstecken"), std::string::npos) << text;
    EXPECT_EQ(panel.messages[0].caption, "");
    // The status line goes on as without the hint.
    EXPECT_EQ(panel.Text(&PanelValues::m_StatusText), std::string(kNotConnectedText) + ".");

    Poll(25);
    EXPECT_EQ(panel.messages.size(), 1u);

    // Once per run: the next run (its own context) is told again.
    testing::FakePanel nextRun;
    PollConnection(session, nextRun);
    EXPECT_EQ(nextRun.messages.size(), 1u);
}

TEST_F(PermissionHint, EmptyBusOrReachableTesterBringsNoHint)
{
    tester.Unplug();
    Poll(3);
    EXPECT_TRUE(panel.messages.empty());

    // A refused device listed before a reachable tester: the tester is served.
    tester::InProcessHid bus;
    bus.AttachUnopenable();
    bus.Attach(tester);
    TesterSession refusedFirst(bus, {}, running);
    tester.Replug();
    Poll(refusedFirst, 3);
    EXPECT_TRUE(refusedFirst.Connected.IsRaised());
    EXPECT_TRUE(panel.messages.empty());
}

TEST_F(PermissionHint, StaysQuietAfterATesterCameAndWentAgain)
{
    tester.Unplug();
    hid.AttachUnopenable();
    PollConnection(session, panel);
    ASSERT_EQ(panel.messages.size(), 1u);

    // The rule was installed and the tester replugged, then it is pulled again:
    // the technician was told already in this run.
    tester.Replug();
    PollConnection(session, panel);
    ASSERT_TRUE(session.Connected.IsRaised());
    tester.Unplug();
    Poll(3);
    EXPECT_FALSE(session.Connected.IsRaised());
    EXPECT_EQ(panel.messages.size(), 1u);
}

} // namespace
} // namespace tolvane
