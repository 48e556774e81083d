#pragma once
// The fixture for end-to-end tests: the product's device object on real hidapi,
// with tolvane-tester playing the tester behind an emulated hidraw node. CTest
// runs each test as
//   tolvane-tester --testers 2 --poll-interval 30 --late-reply 3000 -- tolvane_e2e_tests --gtest_filter=...
// (see tests/e2e/CMakeLists.txt).
//
// SetUp: connects the control client and resets the testers (start identity,
// no faults, empty transcript), leaves only the first tester on the bus,
// starts the run's requests cleared, has a tester session on hidapi (its device
// object is `device`) with the run's reply time limits shortened to
// kShortReplyMs, and runs worker pauses kPaceDivisor times faster
// (tolvane-tester counts a discovery poll every 300 / kPaceDivisor ms, to
// match); a test's panel takes that run (FakePanel panel{run}). Nothing is
// discovered yet: call Connect() (or run the connection poll) first.
// TearDown: fails the test if the tester saw a request with a bad checksum.
//
// To add a test: put a *.cpp file into tests/e2e and use TEST_F on a fixture
// derived from EndToEndTest; steer the tester through `control`.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/Pacing.h"
#include "common/RunContext.h"
#include "device/CHidDevice.h"
#include "device/HidBackend.h"
#include "device/TesterSession.h"
#include "service/ServiceRun.h"
#include "tests/e2e/support/TesterControl.h"

namespace tolvane::testing {

// Long enough that a reply from tolvane-tester on a loaded machine is never
// taken for a missing one; only the cases that expect no reply wait it out.
inline constexpr int kShortReplyMs = 2000;
inline constexpr int kLateReplyMs = 3000;  // tolvane-tester's --late-reply, after kShortReplyMs
inline constexpr int kPaceDivisor = 10;

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    bool Connect() { return device->FindDevice(); }
    // Puts the second tester on the bus (it comes after the first in
    // enumeration order) or takes it off again.
    void AttachSecondTester(bool attached);

    RunContext run;
    TesterControl control;
    std::unique_ptr<HidBackend> backend = MakeHidapiBackend();
    SharedByte running;  // dropped: the session's jobs stop
    RunRequests requests;       // the technician's one-shot requests to the jobs
    std::string programFolder;  // where the report's template is looked for first
    TesterSession session{*backend, ReplyLimits{kShortReplyMs, kShortReplyMs}, running};
    CHidDevice* device = &session.Device();
    std::vector<Milliseconds> pauses;  // every PauseWorker, in order, as asked for
};

} // namespace tolvane::testing
