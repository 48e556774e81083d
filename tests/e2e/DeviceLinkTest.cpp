// The device link through real hidapi and an emulated hidraw node: discovery,
// the report exchange and the command routines against tolvane-tester.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/Pacing.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/FrameChecksum.h"
#include "tests/e2e/support/EndToEndFixture.h"

namespace tolvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptor that reads the directory is counted as well. It is there in every call, so
// results may be compared with each other but are one too high as absolute numbers.
std::size_t OpenDescriptors()
{
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

constexpr std::uint32_t kFirstSerial = 4711;  // tolvane-tester's default; the second tester has 4712
constexpr std::uint8_t kChecksumMask = 0xFF;

class DeviceLinkTest : public EndToEndTest {
protected:
    // The request SendBareCommand would send, for calling ExchangeReports
    // directly.
    void BuildBareRequest(std::uint8_t code)
    {
        // A length of 0 means that no data bytes follow.
        session.RequestFrame()[kFrameLengthByte] = 0;
        session.RequestFrame()[kFrameCodeByte] = code;
        // Comes after length and code because the sum covers the bytes in front of the checksum
        // byte. The mask keeps its low eight bits.
        session.RequestFrame()[kFrameChecksumByte] =
            static_cast<std::uint8_t>(FrameChecksum(session.RequestFrame().data(), kFrameChecksumByte) & kChecksumMask);
        // Clears the echo of an earlier reply, which could otherwise pass for the answer to the
        // same command.
        session.ReplyFrame()[kReplyEchoByte] = 0;
    }
};

TEST_F(DeviceLinkTest, FindsAndOpensTheTesterAndReadsItsSerialNumber)
{
    ASSERT_TRUE(Connect());
    ASSERT_NE(device->Connection(), nullptr);
    EXPECT_FALSE(device->PermissionDenied());

    // The reply stays in the session's frame until the next exchange, so the serial number is read
    // from there straight afterwards.
    ASSERT_TRUE(SendBareCommand(session, command::ReadSerialNumber));
    EXPECT_EQ(ReplyWord(session, kReplyDataByte), kFirstSerial);
    EXPECT_EQ(control.Value("codes"), std::to_string(command::ReadSerialNumber));
}

TEST_F(DeviceLinkTest, EveryCommandOfTheSetIsAnswered)
{
    ASSERT_TRUE(Connect());
    const std::array<std::uint8_t, 3> chunk = {0x11, 0x13, 0x0D};  // flow-control and line bytes pass as they are
    std::uint32_t logSize = 0;
    std::array<std::uint8_t, kReplyMaxData> logBytes{};
    std::uint32_t logLength = 0;

    struct Step {
        std::uint8_t code;
        bool answered;
    };
    // The commands are sent while this list is being built: a braced list is evaluated from left
    // to right, so they go out in the order written. That order matters, as data follows its begin
    // command and the flash module is selected before its data. The loop below only looks at the
    // results.
    const std::vector<Step> steps = {
        {command::ReadHwRevision, SendCommand(session, command::ReadHwRevision, nullptr, 0)},
        {command::ReadSerialNumber, SendBareCommand(session, command::ReadSerialNumber)},
        {command::ReadBootloaderVersion, SendBareCommand(session, command::ReadBootloaderVersion)},
        {command::ReadModuleVersions, SendBareCommand(session, command::ReadModuleVersions)},
        {command::ReadMoreModuleVersions, SendBareCommand(session, command::ReadMoreModuleVersions)},
        {command::ReadFlashVersions, SendBareCommand(session, command::ReadFlashVersions)},
        {command::BootloaderBegin, SendBareCommand(session, command::BootloaderBegin)},
        {command::BootloaderData, SendDataCommand(session, command::BootloaderData, chunk.data(), chunk.size())},
        {command::BootloaderEnd, SendBareCommand(session, command::BootloaderEnd)},
        {command::RestartDevice, SendBareCommand(session, command::RestartDevice)},
        {command::ProgramBegin, SendBareCommand(session, command::ProgramBegin)},
        {command::ProgramData, SendDataCommand(session, command::ProgramData, chunk.data(), chunk.size())},
        {command::ProgramEnd, SendBareCommand(session, command::ProgramEnd)},
        {command::SelectFlashModule, SelectFlashModule(session, 5)},
        {command::FlashData, SendDataCommand(session, command::FlashData, chunk.data(), chunk.size())},
        {command::FlashEnd, SendBareCommand(session, command::FlashEnd)},
        {command::ReadLogSize, ReadLogSize(session, logSize)},
        {command::ReadLogChunk, ReadLogChunk(session, logBytes.data(), logLength)},
        {command::ClearLog, SendBareCommand(session, command::ClearLog)},
    };
    std::string codes;
    for (const Step& step : steps) {
        // Converted to int because a uint8_t would be printed as a character.
        EXPECT_TRUE(step.answered) << "command " << int{step.code};
        if (!codes.empty()) {
            codes += ' ';
        }
        codes += std::to_string(step.code);
    }
    // The whole transcript is compared, so a repeated or additional command would show up here
    // too.
    EXPECT_EQ(control.Value("codes"), codes);
    // The three chunk bytes as hex, with nothing added, dropped or translated.
    EXPECT_EQ(control.Value("received program"), "11130d");
    EXPECT_EQ(control.Value("received flash 5"), "11130d");
}

TEST_F(DeviceLinkTest, RepliesCarryEveryByteValueUnchanged)
{
    // Replies pass a pty underneath: no byte may be taken for flow control,
    // a line end or a signal.
    std::vector<std::uint8_t> log(256);
    std::string hex;
    for (std::size_t i = 0; i < log.size(); ++i) {
        log[i] = static_cast<std::uint8_t>(i);
        // High half first: 0x1b becomes 1, then b.
        hex += "0123456789abcdef"[i >> 4];
        hex += "0123456789abcdef"[i & 0xF];
    }
    control.Do("log " + hex);
    ASSERT_TRUE(Connect());
    std::uint32_t size = 0;
    ASSERT_TRUE(ReadLogSize(session, size));
    ASSERT_EQ(size, log.size());

    std::vector<std::uint8_t> read;
    std::array<std::uint8_t, kReplyMaxData> chunk{};
    // With 62 bytes to a chunk, 256 bytes take five reads: four full ones make 248 and the last
    // brings 8. The limit of 10 ends the loop if the tester keeps answering with length 0.
    for (int reads = 0; read.size() < log.size() && reads < 10; ++reads) {
        std::uint32_t length = 0;
        ASSERT_TRUE(ReadLogChunk(session, chunk.data(), length));
        // Only length bytes are new; the rest of the buffer may still hold the chunk before.
        read.insert(read.end(), chunk.begin(), chunk.begin() + length);
    }
    EXPECT_EQ(read, log);
}

TEST_F(DeviceLinkTest, AReplyWithAnotherEchoGivesOne)
{
    ASSERT_TRUE(Connect());
    // The first number is the command code, here that of ReadSerialNumber. The fault is spent by
    // one exchange, which is why it is set again before the next.
    control.Do("fault 1 1 wrong-echo");
    BuildBareRequest(command::ReadSerialNumber);
    // The exchange itself tells a wrong echo from other failures, while the command routine below
    // turns both into false.
    EXPECT_EQ(ExchangeReports(*device, kShortReplyMs), kExchangeWrongEcho);

    control.Do("fault 1 1 wrong-echo");
    EXPECT_FALSE(SendBareCommand(session, command::ReadSerialNumber));
}

TEST_F(DeviceLinkTest, NoReplyGivesAnErrorCodeThatIsNeitherSuccessNorWrongEcho)
{
    ASSERT_TRUE(Connect());
    control.Do("fault 1 1 no-reply");
    BuildBareRequest(command::ReadSerialNumber);
    // Any other code will do here; the test pins down no particular error value.
    const int result = ExchangeReports(*device, kShortReplyMs);
    EXPECT_NE(result, kExchangeOk);
    EXPECT_NE(result, kExchangeWrongEcho);

    // The routines give up as well (with the shortened limit; the device
    // tests check which limit each routine is given).
    control.Do("fault 1 1 no-reply");
    EXPECT_FALSE(SendBareCommand(session, command::ReadSerialNumber));

    // The link is still good for the next command.
    EXPECT_TRUE(SendBareCommand(session, command::ReadSerialNumber));
}

TEST_F(DeviceLinkTest, ALateReplyIsNotTakenForTheNextOne)
{
    ASSERT_TRUE(Connect());
    control.Do("fault 1 1 late-reply");
    EXPECT_FALSE(SendBareCommand(session, command::ReadSerialNumber));
    // Wait until the tester has sent it: it is waiting in the input now.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Polls the tester instead of sleeping for a fixed time, so a slow machine only takes longer.
    // The deadline merely keeps a failure from hanging the run.
    while (control.Number("late") != 0) {
        ASSERT_LT(Clock::now(), deadline) << "the late reply was never sent";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Had the late reply been left waiting, it would pass for this one's.
    control.Do("fault 1 1 no-reply");
    // Both requests carry the same command code, so the echo byte could not tell the late reply
    // from a new one. As the tester stays silent this time, success could only come from the old
    // reply.
    EXPECT_FALSE(SendBareCommand(session, command::ReadSerialNumber));
}

TEST_F(DeviceLinkTest, AnUnpluggedTesterIsNotFoundAndItsOpenConnectionFails)
{
    ASSERT_TRUE(Connect());
    control.Do("unplug");

    BuildBareRequest(command::ReadSerialNumber);
    // Done before the next discovery, so that it goes through the connection opened while the
    // tester was still there.
    const int result = ExchangeReports(*device, kShortReplyMs);
    EXPECT_NE(result, kExchangeOk);
    EXPECT_NE(result, kExchangeWrongEcho);
    EXPECT_FALSE(Connect());
    // The failed discovery has also dropped the old connection, so nothing can go on using it.
    EXPECT_EQ(device->Connection(), nullptr);

    control.Do("replug");
    // The same session finds the tester again, with no need to build a new one.
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(SendBareCommand(session, command::ReadSerialNumber));
}

TEST_F(DeviceLinkTest, ATesterThatLeavesWithoutReplyingIsGoneAtTheNextDiscovery)
{
    ASSERT_TRUE(Connect());
    // 18 is ReadHwRevision: the tester leaves the bus on that command instead of answering.
    control.Do("fault 18 1 unplug");
    EXPECT_FALSE(SendCommand(session, command::ReadHwRevision, nullptr, 0));
    EXPECT_FALSE(Connect());
    // Confirms with the tester itself that it is off the bus, so the failed discovery has no other
    // cause.
    EXPECT_EQ(control.Value("get present"), "0");
}

TEST_F(DeviceLinkTest, ARestartingTesterAnswersTheEndCommandLeavesAndComesBack)
{
    // Set before the update begins, since the restart follows directly on the end command.
    control.Do("set restart-absence 3");
    ASSERT_TRUE(Connect());
    const std::array<std::uint8_t, 1> chunk = {0x42};
    ASSERT_TRUE(SendBareCommand(session, command::BootloaderBegin));
    ASSERT_TRUE(SendDataCommand(session, command::BootloaderData, chunk.data(), chunk.size()));
    EXPECT_TRUE(SendBareCommand(session, command::BootloaderEnd));  // the reply comes before it leaves

    // This has to be the first discovery after the end command; a later one might already meet the
    // tester on its return.
    EXPECT_FALSE(Connect());  // gone before its reply was written
    // Back after its absence, however long the polls take on this machine.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!Connect()) {
        ASSERT_LT(Clock::now(), deadline) << "the tester did not come back";
        PauseWorker(run, kCyclePause);
    }
    EXPECT_TRUE(SendBareCommand(session, command::ReadSerialNumber));
    // Exactly one restart, so the polling while it was away did not set off another.
    EXPECT_EQ(control.Number("restarts"), 1u);
}

TEST_F(DeviceLinkTest, ATesterThatCannotBeOpenedIsReportedAsPermissionDenied)
{
    control.Do("deny-open 1");
    EXPECT_FALSE(Connect());
    // The tester is listed but cannot be opened, and this flag tells that apart from no tester at
    // all.
    EXPECT_TRUE(device->PermissionDenied());

    control.Do("deny-open 0");
    EXPECT_TRUE(Connect());
    // The flag describes the latest discovery only: one that succeeds clears it.
    EXPECT_FALSE(device->PermissionDenied());
}

TEST_F(DeviceLinkTest, WithTwoTestersTheFirstInEnumerationOrderIsUsed)
{
    AttachSecondTester(true);
    // Makes sure that both are visible first, as otherwise finding the first one would prove
    // nothing about the choice.
    ASSERT_EQ(backend->Enumerate(kTesterVendorId, kTesterProductId).size(), 2u);

    ASSERT_TRUE(Connect());
    ASSERT_TRUE(SendBareCommand(session, command::ReadSerialNumber));
    EXPECT_EQ(ReplyWord(session, kReplyDataByte), kFirstSerial);

    // Directs the control's questions to the second tester, which must not have seen a single
    // exchange.
    control.Do("select 1");
    EXPECT_EQ(control.Number("exchanges"), 0u);
}

TEST_F(DeviceLinkTest, RepeatedDiscoveriesLeaveNoDeviceOpen)
{
    std::size_t openAfterFirst = 0;
    {
        // A session of its own, so that it can end here.
        TesterSession own(*backend, ReplyLimits{kShortReplyMs, kShortReplyMs}, running);
        ASSERT_TRUE(own.Device().FindDevice());
        // Taken after the first discovery, so the connection that the session keeps open is part
        // of the count.
        openAfterFirst = OpenDescriptors();
        for (int poll = 0; poll < 100; ++poll) {
            ASSERT_TRUE(own.Device().FindDevice());
        }
        // An equal count after 100 further discoveries means that each one closed whatever it
        // opened.
        EXPECT_EQ(OpenDescriptors(), openAfterFirst);
        // The connection has to survive the repeated discoveries as well, not merely leave the
        // count unchanged.
        EXPECT_TRUE(SendBareCommand(own, command::ReadSerialNumber));
    }
    // With the session gone its connection is closed, so fewer descriptors remain than while it
    // was open.
    EXPECT_LT(OpenDescriptors(), openAfterFirst);
}

} // namespace
} // namespace tolvane::testing
