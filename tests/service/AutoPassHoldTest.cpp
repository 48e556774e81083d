// Auto mode after a failed pass: it waits on the same tester until the
// tester is plugged in anew, the images change or Auto mode is ticked again;
// a press of "Update:" still runs its pass.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/Commands.h"
#include "service/AutoPassHold.h"
#include "service/JournalSwitch.h"
#include "service/ServiceCycle.h"
#include "service/ServiceRun.h"
#include "service/Startup.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/FakePanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RecordingObserver.h"

namespace tolvane {
namespace {

UpdateOutcome Ended(UpdateEnd end)
{
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.programSent = false;
    outcome.imagesSent.push_back(SentImage{});  // a phase began
    outcome.phase = UpdatePhase::Program;
    return outcome;
}

enum class Then { NextCycle, Replug, ImageChanged, AutoUnticked, AutoTicked, UpdatePressed };

struct HoldCase {
    const char* name;
    UpdateEnd end;  // how the pass before ended
    Then then;
    bool autoRuns;  // the next pass runs as Auto mode asks
    bool held;      // and afterwards Auto mode still waits
};

class AutoPassHoldCases : public ::testing::TestWithParam<HoldCase> {};

TEST_P(AutoPassHoldCases, DecidesTheNextPass)
{
    const HoldCase& c = GetParam();
    ImagesStamp images{};
    images[kProgramSlot] = SlotStamp{true, 0x1234, 600, "image.fir", 604};
    AutoPassHold hold;
    hold.PassEnded(Ended(c.end), images);

    AutoPassView view{true, false, false, images};
    switch (c.then) {
    case Then::NextCycle: break;
    case Then::Replug: hold.TesterLeft(); break;
    case Then::ImageChanged: view.images[kProgramSlot].tag = 0x4321; break;
    case Then::AutoUnticked:
        EXPECT_TRUE(hold.AutoAllowed(AutoPassView{false, false, false, images}));
        break;
    case Then::AutoTicked: view.autoTicked = true; break;
    case Then::UpdatePressed: view.manualRequest = true; break;
    }
    EXPECT_EQ(hold.AutoAllowed(view), c.autoRuns);
    EXPECT_EQ(hold.Failed().has_value(), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoPassHoldCases,
    ::testing::Values(HoldCase{"FailedThenNextCycleIsHeld", UpdateEnd::Failed, Then::NextCycle, false, true},
                      HoldCase{"ReplugReleases", UpdateEnd::Failed, Then::Replug, true, false},
                      HoldCase{"ImageChangeReleases", UpdateEnd::Failed, Then::ImageChanged, true, false},
                      HoldCase{"AutoUntickedReleases", UpdateEnd::Failed, Then::AutoUnticked, true, false},
                      HoldCase{"AutoTickedReleases", UpdateEnd::Failed, Then::AutoTicked, true, false},
                      HoldCase{"UpdatePressedRuns", UpdateEnd::Failed, Then::UpdatePressed, true, true},
                      HoldCase{"DonePassHoldsNothing", UpdateEnd::Done, Then::NextCycle, true, false},
                      HoldCase{"StoppedPassHoldsNothing", UpdateEnd::Stopped, Then::NextCycle, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoPassHold, AFailureThatStartedNoPhaseHoldsNothing)
{
    UpdateOutcome noTester;
    noTester.end = UpdateEnd::Failed;
    noTester.fault = UpdateFault::NoTester;
    AutoPassHold hold;
    hold.PassEnded(noTester, ImagesStamp{});
    EXPECT_TRUE(hold.AutoAllowed(AutoPassView{true, false, false, ImagesStamp{}}));
}

// The window's job table on a virtual tester whose program transfer fails
// once: Auto mode sends it once, then not again until Auto mode is ticked.
TEST(AutoPassHoldRun, AFailedAutoPassRunsOnceThenWaitsForAutoTickedAgain)
{
    constexpr std::uint32_t kNewerProgram = 131;  // the tester has 100
    testing::TempFolder state;
    testing::ImageFolder firmware;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    setenv(kJournalVariable, "0", 1);
    const testing::Bytes program =
        testing::ProgramImage(testing::PatternPayload(600, 2), {kNewerProgram, kNewerProgram});
    firmware.Write("image.fir", program);
    firmware.Write("image.nos", program);

    tester::InProcessHid bus;
    tester::VirtualTester tester;
    bus.Attach(tester);
    tester.InjectFault(command::ProgramBegin, 1, tester::Fault::WrongEcho);

    SharedByte running;
    running.Raise();
    testing::FakePanel panel;
    panel.Run().pacer = [](Milliseconds) {};
    panel.SetTexts([&](PanelValues& v) {
        v.m_FirmwareFolder = firmware.Path().string();
        v.m_AutoMode = 1;
    });
    ServiceRun service{running};
    ASSERT_TRUE(AllocateImageBuffers(service.images, nullptr, panel.Run()));
    service.session = std::make_unique<TesterSession>(bus, ReplyLimits{}, running);
    testing::RecordingObserver observer;
    const ServiceJobs jobs = ProductJobs(service, panel, observer);
    const auto cycle = [&] {
        jobs.PollConnection(panel);
        jobs.ScanFirmwareFolder(panel);
        ASSERT_NE(service.session->HwRevision.Load(), 0u);
        jobs.RunUpdatePass(panel);
    };

    jobs.ResetIdentity(panel);
    cycle();
    ASSERT_EQ(observer.passes.size(), 1u);
    EXPECT_EQ(observer.passes[0].end, UpdateEnd::Failed);
    ASSERT_TRUE(observer.held);
    EXPECT_EQ(observer.held->phase, UpdatePhase::Program);

    for (int again = 0; again < 3; ++again) {
        cycle();
    }
    EXPECT_EQ(tester.CommandCount(command::ProgramBegin), 1u) << "Auto mode started the failed pass again";
    EXPECT_TRUE(observer.held);

    service.requests.autoTicked.Raise();  // the window, on Auto mode ticked
    cycle();
    EXPECT_EQ(tester.CommandCount(command::ProgramBegin), 2u);
    EXPECT_EQ(observer.passes.back().end, UpdateEnd::Done);
    EXPECT_EQ(tester.CompletedTransfers(tester::Target::Program), 1u);
    EXPECT_FALSE(observer.held);
}

} // namespace
} // namespace tolvane
