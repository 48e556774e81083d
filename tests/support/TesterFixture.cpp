#include "tests/support/TesterFixture.h"

#include "common/ServiceState.h"
#include "device/Commands.h"

namespace tolvane::testing {

void TesterFixture::SetUp()
{
    ResetServiceStateForTests();
    SetPacerForTests([this](Milliseconds pause) { pauses.push_back(pause); });
    hid.Attach(tester);
    pdevice = &device;
    PointFramesAt(device);
}

void TesterFixture::TearDown()
{
    SetPacerForTests({});
    ResetReplyTimeoutsForTests();
    pdevice = nullptr;
    RequestFrame = nullptr;
    ReplyFrame = nullptr;
}

} // namespace tolvane::testing
