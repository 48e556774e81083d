#include "tests/support/TesterFixture.h"

namespace tolvane::testing {

void TesterFixture::SetUp()
{
    running.Raise();
    panel.Run().pacer = [this](Milliseconds pause) { pauses.push_back(pause); };
    hid.Attach(tester);
}

} // namespace tolvane::testing
