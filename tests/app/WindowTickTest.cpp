// The window's timer tick over the run's flags and the close handshake, driven
// headless; the busy-worker cases run the real ServiceCycle on a thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service/ServiceCycle.h"
#include "app/WindowTick.h"
#include "common/Pacing.h"
#include "device/TesterSession.h"
#include "tester/InProcessHid.h"
#include "tests/support/FakePanel.h"
#include "tests/support/RecordingControls.h"

namespace tolvane {
namespace {

using testing::RecordingControls;

class WindowTickTest : public ::testing::Test {
protected:
    SharedByte keepRunning;  // the run's stop flag
    CloseHandshake window{keepRunning};
    RecordingControls controls;
    testing::FakePanel panel;
    tester::InProcessHid bus;  // nothing is sent here
    ServiceRun run{keepRunning};
    TesterSession& session = *(run.session = std::make_unique<TesterSession>(bus, ReplyLimits{}, keepRunning));
};

// A request is a flag, not a count: fifty requests merge into one transfer on the first tick, and
// the second tick finds nothing to do.
TEST_F(WindowTickTest, ManyPanelRequestsBetweenTicksGiveOneTransfer)
{
    for (int i = 0; i < 50; ++i) {
        panel.RequestPanelUpdate();
    }
    window.DriveControlsAndHandshake(controls, panel, session);
    window.DriveControlsAndHandshake(controls, panel, session);
    EXPECT_EQ(controls.transfers, 1);
    EXPECT_FALSE(panel.PanelUpdateRequested());
}

TEST_F(WindowTickTest, RequestRaisedDuringTransferIsServedNextTick)
{
    panel.RequestPanelUpdate();
    // Raises a new request from inside the transfer. The tick must take the old request down
    // before it transfers; clearing it afterwards would lose this one.
    controls.onTransfer = [this] { panel.RequestPanelUpdate(); };
    window.DriveControlsAndHandshake(controls, panel, session);
    EXPECT_TRUE(panel.PanelUpdateRequested());
    // Without this the second transfer would raise yet another request.
    controls.onTransfer = nullptr;
    window.DriveControlsAndHandshake(controls, panel, session);
    EXPECT_EQ(controls.transfers, 2);
}

TEST_F(WindowTickTest, ProgressValuesReachTheControlsUnchanged)
{
    panel.PhaseMoved(ProgressRow::Bootloader, 150);
    panel.PhaseMoved(ProgressRow::Program, 37);
    panel.PhaseMoved(ProgressRow::Flash, 100);
    window.DriveControlsAndHandshake(controls, panel, session);
    EXPECT_EQ(controls.progress[ProgressBar::Bootloader], 150);
    EXPECT_EQ(controls.progress[ProgressBar::Program], 37);
    EXPECT_EQ(controls.progress[ProgressBar::Flash], 100);
    EXPECT_EQ(controls.progress[ProgressBar::Log], 0);
}

TEST_F(WindowTickTest, LogButtonsFollowLogAvailable)
{
    struct Case {
        bool live;
        bool available;
        bool reportTouched;
        bool enabled;
    };
    for (const Case c : {Case{false, false, false, false}, Case{false, true, false, true},
                         Case{true, true, true, true}, Case{true, false, true, false}}) {
        RecordingControls fresh;
        session.LogButtonsLive.Store(c.live);
        session.LogAvailable.Store(c.available);
        window.DriveControlsAndHandshake(fresh, panel, session);
        // "Lesen Log" follows LogAvailable on every tick; "Druckbericht" only while live.
        EXPECT_EQ(fresh.enabled.at(JobButton::ReadLog), c.enabled);
        EXPECT_EQ(fresh.enabled.count(JobButton::Report) == 1, c.reportTouched);
        if (c.reportTouched) {
            EXPECT_EQ(fresh.enabled.at(JobButton::Report), c.enabled);
        }
    }
}

TEST_F(WindowTickTest, CloseWaitsForTheWorkerToSetRunningFlagBack)
{
    window.WorkerStarted(true);
    keepRunning.Raise();

    EXPECT_FALSE(window.OnCloseAsked());
    window.DriveControlsAndHandshake(controls, panel, session);
    EXPECT_EQ(window.Stage(), CloseHandshake::CloseStage::Stopping);
    EXPECT_EQ(keepRunning.Load(), 0);

    // Pressing the close box again while stopping changes nothing.
    EXPECT_FALSE(window.OnCloseAsked());
    for (int i = 0; i < 5; ++i) {
        window.DriveControlsAndHandshake(controls, panel, session);
    }
    EXPECT_EQ(window.Stage(), CloseHandshake::CloseStage::Stopping);
    EXPECT_FALSE(controls.ended);

    keepRunning.Raise();  // the worker's last act
    window.DriveControlsAndHandshake(controls, panel, session);
    EXPECT_TRUE(controls.timerStopped);
    EXPECT_EQ(window.Stage(), CloseHandshake::CloseStage::Closing);
    EXPECT_TRUE(controls.ended);
    EXPECT_TRUE(window.OnCloseAsked());
}

TEST_F(WindowTickTest, WorkerThatNeverStartedDoesNotHoldTheWindowOpen)
{
    // With no worker there is nobody to raise RunningFlag again, so the handshake must finish
    // without that answer.
    window.WorkerStarted(false);
    window.OnCloseAsked();
    window.DriveControlsAndHandshake(controls, panel, session);
    window.DriveControlsAndHandshake(controls, panel, session);
    EXPECT_TRUE(controls.ended);
}

const ServiceJob kNoJob = [](JobSink&) {};

TEST_F(WindowTickTest, CloseDuringBusyWorkerEndsOnlyAfterTheWorkerLeft)
{
    // A busy job that notes whether the dialog had already ended while it ran.
    std::atomic<bool> jobRanAfterEnd{false};
    std::atomic<int> jobsRun{0};
    const ServiceJob busyJob = [&](JobSink&) {
        ++jobsRun;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (controls.ended) {
            jobRanAfterEnd = true;
        }
    };
    const ServiceJobs busyJobs{kNoJob, busyJob, busyJob, busyJob, busyJob, busyJob};
    std::atomic<bool> workerReturned{false};
    session.HwRevision.Store(4);
    keepRunning.Raise();
    panel.Run().pacer = [](Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    std::thread worker([&] {
        ServiceCycle(run, panel, busyJobs);
        workerReturned = true;
    });
    window.WorkerStarted(true);
    // The close is asked in the middle of busy jobs; how many ran first does
    // not matter, only that some did, so a slow machine just waits longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (jobsRun < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_GE(jobsRun, 20) << "the worker ran too few jobs before the deadline";
    window.OnCloseAsked();
    while (!controls.ended && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(60)) {
        window.DriveControlsAndHandshake(controls, panel, session);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!controls.ended) {
        ADD_FAILURE() << "the close handshake did not end before the deadline";
        keepRunning.Clear();  // let the worker go, so the join below returns
    }
    worker.join();
    EXPECT_FALSE(jobRanAfterEnd);
    EXPECT_EQ(window.Stage(), CloseHandshake::CloseStage::Closing);
}

TEST_F(WindowTickTest, CloseWithoutTesterTakesTwoTicksAndOneCycle)
{
    int pausesTaken = 0;
    keepRunning.Raise();
    window.WorkerStarted(true);
    panel.Run().pacer = [&](Milliseconds) { ++pausesTaken; };

    window.OnCloseAsked();
    window.DriveControlsAndHandshake(controls, panel, session);  // tick 1: the worker is told to stop
    EXPECT_FALSE(controls.ended);
    // The worker finishes its cycle (poll, scan, pause) and leaves.
    const ServiceJobs noJobs{kNoJob, kNoJob, kNoJob, kNoJob, kNoJob, kNoJob};
    std::thread worker([&] { ServiceCycle(run, panel, noJobs); });
    worker.join();
    EXPECT_EQ(pausesTaken, 1);
    window.DriveControlsAndHandshake(controls, panel, session);  // tick 2: the dialog ends
    EXPECT_TRUE(controls.ended);
}

} // namespace
} // namespace tolvane
