// The worker's loop: job order, the guard on HwRevision, the pacing and the
// way it ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ServiceCycle.h"
#include "common/Pacing.h"
#include "service/ServiceState.h"
#include "device/TesterSession.h"
#include "tester/InProcessHid.h"
#include "tests/support/FakePanel.h"
#include "tests/support/ResetServiceState.h"

namespace tolvane {
namespace {

class ServiceCycleTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetServiceState(); }

    // Runs the cycle until `cycles` pauses have passed; the last pause drops RunningFlag
    // as the close handshake would.
    void RunCycles(int cycles)
    {
        panel.Run().pacer = [this, cycles](Milliseconds pause) {
            pauses.push_back(pause);
            EXPECT_FALSE(session.RefreshRequest.IsRaised()) << "RefreshRequest must be raised after the pause, not before";
            if (static_cast<int>(pauses.size()) == cycles) {
                ServiceState.RunningFlag.Clear();
            }
        };
        ServiceState.RunningFlag.Raise();
        EXPECT_EQ(ServiceCycle(panel, session, recorders), 0u);
    }

    void Record(const char* name) { calls.emplace_back(name); }

    tester::InProcessHid bus;  // the recorders stand in for the jobs: nothing is sent
    TesterSession session{bus, {}, ServiceState.RunningFlag};
    std::vector<std::string> calls;
    int cycle = 0;
    int identifiedFromCycle = 0;  // the poll "finds" a tester from this cycle on (0: never)
    int servedInCycle = 0;
    const ServiceJobs recorders{
        [this](CPanelData&) { Record("ResetIdentity"); },
        [this](CPanelData&) {
            ++cycle;
            Record("PollConnection");
            session.RefreshRequest.Clear();  // as a real poll takes it
            if (identifiedFromCycle != 0 && cycle >= identifiedFromCycle) {
                session.HwRevision.Store(4);
            }
        },
        [this](CPanelData&) { Record("ScanFirmwareFolder"); },
        [this](CPanelData&) {
            Record("RunUpdatePass");
            if (ServiceState.UpdateRequest.IsRaised()) {
                ServiceState.UpdateRequest.Clear();
                servedInCycle = cycle;
            }
        },
        [this](CPanelData&) { Record("LogDownloadJob"); },
        [this](CPanelData&) { Record("ServiceReportJob"); },
    };
    testing::FakePanel panel;
    std::vector<Milliseconds> pauses;
};

TEST_F(ServiceCycleTest, WithoutTesterOnlyPollAndScanRun)
{
    RunCycles(3);
    const std::vector<std::string> expected{"ResetIdentity",  "PollConnection", "ScanFirmwareFolder",
                                            "PollConnection", "ScanFirmwareFolder", "PollConnection",
                                            "ScanFirmwareFolder"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(pauses, std::vector<Milliseconds>(3, Milliseconds{300}));
}

TEST_F(ServiceCycleTest, WithTesterEveryJobRunsInOrder)
{
    identifiedFromCycle = 1;
    RunCycles(1);
    const std::vector<std::string> expected{"ResetIdentity", "PollConnection", "ScanFirmwareFolder",
                                            "RunUpdatePass", "LogDownloadJob", "ServiceReportJob"};
    EXPECT_EQ(calls, expected);
}

TEST_F(ServiceCycleTest, EndsWithRunningFlagSetBackAndRefreshRaised)
{
    RunCycles(2);
    EXPECT_EQ(ServiceState.RunningFlag.Load(), 1);
    // Raised after the last pause, even on the way out.
    EXPECT_TRUE(session.RefreshRequest.IsRaised());
}

TEST_F(ServiceCycleTest, RequestWaitsForTheFirstCycleWithATester)
{
    ServiceState.UpdateRequest.Raise();
    identifiedFromCycle = 3;
    RunCycles(4);
    EXPECT_EQ(servedInCycle, 3);
    EXPECT_FALSE(ServiceState.UpdateRequest.IsRaised());
}

} // namespace
} // namespace tolvane
