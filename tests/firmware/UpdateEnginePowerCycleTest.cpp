// An old tester's power cycle after the "Achtung" box, as the window answers
// it (OK, whether or not the cable was pulled): the pass sends nothing more
// until the tester has left and come back, and fails when it does not.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/firmware/UpdateEngineFixture.h"

namespace tolvane::testing {
namespace {

using tester::Target;

constexpr Milliseconds kProbePause{300};
// The wait's bound, shortened: this many probes after the first (3 s).
constexpr long kProbes = 10;

constexpr TesterWait Told(TesterWaitStep step, unsigned secondsLeft)
{
    return {TesterWaitKind::PowerCycle, step, secondsLeft};
}
constexpr TesterWaitStep kForLeaving = TesterWaitStep::ForLeaving;
constexpr TesterWaitStep kForReturn = TesterWaitStep::ForReturn;

class PowerCycleTest : public UpdateEngineTest {
protected:
    // A tester with an old bootloader, the bootloader and a program due;
    // `leaveAt`/`returnAt`: at which pause of the wait it leaves and comes
    // back (0: never). OK is pressed with the cable still in.
    void Arrange(int leaveAt, int returnAt)
    {
        tester.identity().hwRevision = 4;
        tester.identity().bootloaderVersion = 205;
        tester.identity().programModules = {100};
        WriteBootloaderFile(90, 300);
        program = WriteProgramFile(90, {101});
        SetChecks(1, 0, 0, 0);
        PollAndScan();
        panel.Run().unplugWaitLimit = kProbePause * kProbes;
        panel.onMessage = [this](const FakePanel::Message&) { sentAtOk = attempted.size(); };
        panel.Run().pacer = [this, leaveAt, returnAt](Milliseconds pause) {
            pauses.push_back(pause);
            if (pause != kProbePause) {
                return;
            }
            ++probePauses;
            if (probePauses == leaveAt) {
                tester.Unplug();
            }
            if (probePauses == returnAt) {
                tester.Replug();
                sentAtReturn = attempted.size();
            }
        };
    }

    // Whether a command of the program or flash phases went out in [from, to).
    bool ModuleCommandSent(std::size_t from, std::size_t to) const
    {
        const auto begin = attempted.begin() + static_cast<std::ptrdiff_t>(std::min(from, attempted.size()));
        const auto end = attempted.begin() + static_cast<std::ptrdiff_t>(std::min(to, attempted.size()));
        return std::any_of(begin, end, [](std::uint8_t code) {
            return code == command::ProgramBegin || code == command::ProgramData || code == command::ProgramEnd ||
                   code == command::SelectFlashModule || code == command::FlashData;
        });
    }

    Bytes program;
    int probePauses = 0;
    std::size_t sentAtOk = 0;
    std::size_t sentAtReturn = 0;
};

TEST_F(PowerCycleTest, OkWithTheCableInWaitsForTheTesterToLeaveAndReturn)
{
    Arrange(2, 4);

    Pass();

    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_EQ(panel.messages[0].text, "Trennen Sie jetzt die USB Verbindung und mit OK bestätigen.");
    EXPECT_EQ(panel.messages[0].caption, "Achtung");
    ASSERT_EQ(probePauses, 4);
    EXPECT_FALSE(ModuleCommandSent(sentAtOk, sentAtReturn)) << "sent before the tester came back";
    EXPECT_TRUE(ModuleCommandSent(sentAtReturn, attempted.size()));
    EXPECT_EQ(tester.Received(Target::Program), program);
    // Left at the second pause, back at the fourth: 1.8 s of 3 s are left.
    EXPECT_EQ(panel.testerWaits, (std::vector<TesterWait>{Told(kForLeaving, 3), Told(kForReturn, 3),
                                                          Told(TesterWaitStep::Back, 2)}));
    EXPECT_EQ(outcome.end, UpdateEnd::Done);
    EXPECT_TRUE(outcome.bootloaderSent);
}

// Within the bound or not at all: the pass ends as failed, says which, and
// the program never goes out. The sink hears each whole second of the
// bound once, not each of its ten probes.
TEST_F(PowerCycleTest, ATesterThatDoesNotLeaveOrReturnInTimeFailsThePass)
{
    struct Case {
        const char* name;
        int leaveAt;
        int returnAt;
        UpdateFault fault;
        std::vector<TesterWait> told;
    };
    const TesterWait over = Told(TesterWaitStep::Over, 0);
    const std::vector<TesterWait> awayToTheEnd = {Told(kForLeaving, 3), Told(kForReturn, 3), Told(kForReturn, 2),
                                                  Told(kForReturn, 1), Told(kForReturn, 0), over};
    const std::vector<Case> cases = {
        {"never leaves", 0, 0, UpdateFault::NotUnplugged,
         {Told(kForLeaving, 3), Told(kForLeaving, 2), Told(kForLeaving, 1), Told(kForLeaving, 0), over}},
        {"leaves, never returns", 2, 0, UpdateFault::NotReplugged, awayToTheEnd},
        {"returns one probe too late", 2, kProbes + 1, UpdateFault::NotReplugged, awayToTheEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        probePauses = 0;
        Arrange(c.leaveAt, c.returnAt);

        Pass();

        EXPECT_EQ(probePauses, kProbes);  // the shortened bound, and no more
        EXPECT_EQ(outcome.end, UpdateEnd::Failed);
        EXPECT_EQ(outcome.fault, c.fault);
        EXPECT_EQ(outcome.phase, UpdatePhase::Bootloader);
        EXPECT_TRUE(outcome.bootloaderSent);
        EXPECT_FALSE(outcome.programSent);
        EXPECT_FALSE(ModuleCommandSent(sentAtOk, attempted.size()));
        EXPECT_EQ(panel.testerWaits, c.told);
        ExpectCleanedUp();
        tester.Replug();
    }
}

// The tester that comes back must be the one the pass began on.
TEST_F(PowerCycleTest, AnotherTesterPluggedInDuringTheWaitGetsNothing)
{
    Arrange(2, 0);
    panel.Run().pacer = [this](Milliseconds pause) {
        pauses.push_back(pause);
        if (pause == kProbePause && ++probePauses == 2) {
            tester.Unplug();
        } else if (probePauses == 3) {
            tester.identity().serialNumber = 4712;
            tester.Replug();
        }
    };

    Pass();

    EXPECT_EQ(outcome.end, UpdateEnd::Failed);
    EXPECT_EQ(outcome.fault, UpdateFault::AnotherTester);
    EXPECT_FALSE(ModuleCommandSent(0, attempted.size()));
}

} // namespace
} // namespace tolvane::testing
