#pragma once
// The fixture for tests that talk to a tester: one virtual tester on an
// in-process HID bus, a tester session on that bus (its device object is
// `device`), a fake panel, and a pacer that records pauses instead of
// sleeping. The session's jobs may run (`running` is raised); ServiceState
// starts from zero. Nothing is discovered yet: call Connect() (or run the
// connection poll) first.

#include <gtest/gtest.h>

#include <vector>

#include "common/Pacing.h"
#include "common/SharedByte.h"
#include "device/CHidDevice.h"
#include "device/TesterSession.h"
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
    TesterSession session{hid, {}, running};
    CHidDevice& device = session.Device();
    FakePanel panel;
};

} // namespace tolvane::testing
