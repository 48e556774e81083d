#include "tests/support/TesterFixture.h"

#include "common/ServiceState.h"
#include "device/Commands.h"
#include "tests/support/ResetServiceState.h"

namespace tolvane::testing {

void TesterFixture::SetUp()
{
    testing::ResetServiceState();
    panel.Run().pacer = [this](Milliseconds pause) { pauses.push_back(pause); };
    hid.Attach(tester);
    pdevice = &device;
    PointFramesAt(device);
}

void TesterFixture::TearDown()
{
    pdevice = nullptr;
    RequestFrame = nullptr;
    ReplyFrame = nullptr;
}

} // namespace tolvane::testing
