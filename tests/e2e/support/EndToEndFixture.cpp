#include "tests/e2e/support/EndToEndFixture.h"

#include <string>
#include <thread>


namespace tolvane::testing {

void EndToEndTest::SetUp()
{
    std::string error;
    ASSERT_TRUE(control.Connect(error)) << error;
    control.Do("reset");
    AttachSecondTester(false);

    run.pacer = [this](Milliseconds pause) {
        pauses.push_back(pause);
        std::this_thread::sleep_for(pause / kPaceDivisor);
    };
    run.replyLimits = {kShortReplyMs, kShortReplyMs};
    running.Raise();
}

void EndToEndTest::TearDown()
{
    for (const char* tester : {"select 0", "select 1"}) {
        control.Do(tester);
        EXPECT_EQ(control.Number("bad-checksums"), 0u) << "requests with a bad checksum byte, " << tester;
    }
}

void EndToEndTest::AttachSecondTester(bool attached)
{
    control.Do("select 1");
    control.Do(attached ? "replug" : "unplug");
    // Later requests in the test rely on the first tester being selected.
    control.Do("select 0");
}

} // namespace tolvane::testing
