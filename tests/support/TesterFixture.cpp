/*
 * Gives each test a clean start: ServiceState zeroed, jobs allowed, pauses recorded, tester on the
 * bus.
 */
#include "tests/support/TesterFixture.h"

#include "tests/support/ResetServiceState.h"

namespace tolvane::testing {

void TesterFixture::SetUp()
{
    testing::ResetServiceState();
    running.Raise();
    panel.Run().pacer = [this](Milliseconds pause) { pauses.push_back(pause); };
    hid.Attach(tester);
}

} // namespace tolvane::testing
