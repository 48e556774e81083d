/*
 * Connects to the virtual tester, sends one request without payload and checks the revision byte
 * in the reply and that no bad checksum was counted.
 */
#include "app/ServiceState.h"
#include "device/Commands.h"
#include "tests/support/TesterFixture.h"

namespace tolvane {
namespace {

using testing::TesterFixture;

TEST_F(TesterFixture, FindsTheTesterAndReadsItsHardwareRevision)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(SendCommand(command::ReadHwRevision, nullptr, 0));
    EXPECT_EQ(ReplyFrame[kReplyDataByte], tester.identity().hwRevision);
    EXPECT_EQ(tester.BadChecksums(), 0u);
}

} // namespace
} // namespace tolvane
