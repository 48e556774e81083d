#pragma once
// The fixture for tests that talk to a tester: one virtual tester on an
// in-process HID bus, a run (`run`) whose tester session is on that bus
// (`session`, its device object `device`), a fake panel, and a pacer that records pauses instead of
// sleeping. The session's jobs may run (`running` is raised); the run's
// requests (`requests`) start cleared and its program folder empty. Nothing is discovered yet: call Connect() (or run the
// connection poll) first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Pacing.h"
#include "common/SharedByte.h"
#include "device/CHidDevice.h"
#include "device/TesterSession.h"
#include "service/ServiceRun.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/FakePanel.h"

namespace tolvane::testing {

class TesterFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs one discovery on the bus; true when the tester was found.
    bool Connect() { return device.FindDevice(); }

    std::vector<Milliseconds> pauses;  // every PauseWorker, in order
    tester::VirtualTester tester;
    tester::InProcessHid hid;
    SharedByte running;  // dropped: the session's jobs stop
    ServiceRun run{running};
    TesterSession& session = *(run.session = std::make_unique<TesterSession>(hid, ReplyLimits{}, running));
    CHidDevice& device = session.Device();
    FakePanel panel;
    RunRequests& requests = run.requests;       // the technician's one-shot requests to the jobs
    std::string& programFolder = run.programFolder;  // where the report's template is looked for first
};

} // namespace tolvane::testing
