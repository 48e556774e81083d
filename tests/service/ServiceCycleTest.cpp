// The worker's loop: job order, the guard on HwRevision, the pacing and the
// way it ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/ServiceCycle.h"
#include "common/Pacing.h"
#include "device/TesterSession.h"
#include "tester/InProcessHid.h"
#include "tests/support/FakePanel.h"

namespace tolvane {
namespace {

class ServiceCycleTest : public ::testing::Test {
protected:
    // Runs the cycle until `cycles` pauses have passed; the last pause drops keepRunning
    // as the close handshake would.
    void RunCycles(int cycles)
    {
        panel.Run().pacer = [this, cycles](Milliseconds pause) {
            pauses.push_back(pause);
            EXPECT_FALSE(session.RefreshRequest.IsRaised()) << "RefreshRequest must be raised after the pause, not before";
            if (static_cast<int>(pauses.size()) == cycles) {
                keepRunning.Clear();
            }
        };
        keepRunning.Raise();
        EXPECT_EQ(ServiceCycle(run, panel, recorders), 0u);
    }

    void Record(const char* name) { calls.emplace_back(name); }

    tester::InProcessHid bus;  // the recorders stand in for the jobs: nothing is sent
    SharedByte keepRunning;    // the run's stop flag
    ServiceRun run{keepRunning};
    TesterSession& session = *(run.session = std::make_unique<TesterSession>(bus, ReplyLimits{}, keepRunning));
    RunRequests& requests = run.requests;
    std::vector<std::string> calls;
    int cycle = 0;
    int identifiedFromCycle = 0;  // the poll "finds" a tester from this cycle on (0: never)
    int servedInCycle = 0;
    const ServiceJobs recorders{
        [this](JobSink&) { Record("ResetIdentity"); },
        [this](JobSink&) {
            ++cycle;
            Record("PollConnection");
            session.RefreshRequest.Clear();  // as a real poll takes it
            if (identifiedFromCycle != 0 && cycle >= identifiedFromCycle) {
                session.HwRevision.Store(4);
            }
        },
        [this](JobSink&) { Record("ScanFirmwareFolder"); },
        [this](JobSink&) {
            Record("RunUpdatePass");
            if (requests.update.IsRaised()) {
                requests.update.Clear();
                servedInCycle = cycle;
            }
        },
        [this](JobSink&) { Record("LogDownloadJob"); },
        [this](JobSink&) { Record("ServiceReportJob"); },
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
    EXPECT_EQ(keepRunning.Load(), 1);
    // Raised after the last pause, even on the way out.
    EXPECT_TRUE(session.RefreshRequest.IsRaised());
}

TEST_F(ServiceCycleTest, RequestWaitsForTheFirstCycleWithATester)
{
    requests.update.Raise();
    identifiedFromCycle = 3;
    RunCycles(4);
    EXPECT_EQ(servedInCycle, 3);
    EXPECT_FALSE(requests.update.IsRaised());
}

} // namespace
} // namespace tolvane
