#pragma once
// The fixture for tests that talk to a tester: one virtual tester on an
// in-process HID bus, the device object on that bus as pdevice with the frames
// pointed into it, a fake panel, and a pacer that records pauses instead of
// sleeping. ServiceState starts from zero. Nothing is discovered yet: call
// Connect() (or run the connection poll) first.

#include <gtest/gtest.h>

#include <vector>

#include "common/Pacing.h"
#include "device/CHidDevice.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/FakePanel.h"

namespace tolvane::testing {

class TesterFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one discovery on the bus; true when the tester was found.
    bool Connect() { return device.FindDevice(); }

    std::vector<Milliseconds> pauses;  // every PauseWorker, in order
    tester::VirtualTester tester;
    tester::InProcessHid hid;
    CHidDevice device{hid};
    FakePanel panel;
};

} // namespace tolvane::testing
