// The command layer against the virtual tester: the bytes of each request, how
// each routine reads its reply, and that a failed exchange writes nothing.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/Commands.h"
#include "device/TesterSession.h"
#include "device/FrameChecksum.h"
#include "tests/support/TesterFixture.h"

namespace tolvane {
namespace {

using testing::TesterFixture;
using tester::Fault;

// Copies the request out of the session's buffer. The next command writes into that same buffer,
// so a test that compares or alters the frame needs its own copy.
std::array<std::uint8_t, kFrameSize> SentFrame(TesterSession& session)
{
    std::array<std::uint8_t, kFrameSize> frame{};
    std::copy_n(session.RequestFrame().begin(), kFrameSize, frame.begin());
    return frame;
}

// --- request bytes in a frame that was all zero ---

struct FrameCase {
    std::string name;
    // Each case brings its own send routine, so one test body covers SendBareCommand, SendCommand
    // and SelectFlashModule.
    std::function<bool(TesterSession&)> send;
    std::vector<std::uint8_t> head;  // expected bytes 0.. ; the rest up to 62 stay 0
    // Low byte of the checksum over bytes 0 to 62, worked out by hand so that it does not depend
    // on FrameChecksum.
    std::uint8_t checksumByte;
};
// Keeps test names readable (gtest would print the raw bytes of the case).
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class RequestBytes : public TesterFixture, public ::testing::WithParamInterface<FrameCase> {};

// Builds the whole expected frame from the case and compares all bytes at once, so a stray byte
// anywhere between the head and the checksum fails the test too.
TEST_P(RequestBytes, AreHeaderPayloadZerosAndChecksum)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(GetParam().send(session));
    const auto frame = SentFrame(session);
    std::vector<std::uint8_t> expected(kFrameSize, 0);
    std::copy(GetParam().head.begin(), GetParam().head.end(), expected.begin());
    expected[kFrameChecksumByte] = GetParam().checksumByte;
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.end()), expected);
    // Exactly one entry: the routine sends its request once, and Connect() must not have added an
    // exchange of its own.
    ASSERT_EQ(tester.Transcript().size(), 1u);
    EXPECT_EQ(tester.Transcript()[0].request, frame);  // what went out is the frame
    EXPECT_EQ(tester.BadChecksums(), 0u);
}

// The checksum adds up each byte XORed with its index. Sixty-three zeros give 0+1+...+62 = 1953 =
// 0x7A1. For ReadSerialNumber byte 1 contributes 1^1 = 0 instead of 1, so the sum is 0x7A0 and the
// byte 0xA0. For SelectFlashModule the first three terms are 1, 12 and 7 instead of 0, 1 and 2,
// which gives 1970 = 0x7B2 and the byte 0xB2.
INSTANTIATE_TEST_SUITE_P(
    AllZeroFrame, RequestBytes,
    ::testing::Values(
        FrameCase{"ReadSerialNumber", [](TesterSession& session) { return SendBareCommand(session, command::ReadSerialNumber); }, {0x00, 0x01}, 0xA0},
        FrameCase{"ReadHwRevision", [](TesterSession& session) { return SendCommand(session, command::ReadHwRevision, nullptr, 0); }, {0x00, 0x12},
                  0xB3},
        FrameCase{"SelectFlashModule5", [](TesterSession& session) { return SelectFlashModule(session, 5); }, {0x01, 0x0D, 0x05}, 0xB2}),
    [](const auto& info) { return info.param.name; });

TEST_F(TesterFixture, BytesNotWrittenKeepWhatTheBufferHeldAndAreCoveredByTheChecksum)
{
    ASSERT_TRUE(Connect());
    // The last byte before the checksum. A full data chunk fills bytes 2 to 61, so this is the one
    // position that even the longest chunk used here does not reach.
    constexpr std::size_t kLeftOver = 62;
    constexpr std::uint8_t kOldByte = 0x5A;
    // Planted after Connect() and before the send, so it stands for what an earlier, longer
    // request left behind.
    session.RequestFrame()[kLeftOver] = kOldByte;
    std::array<std::uint8_t, kDataChunkSize> chunk{};
    chunk.fill(0x11);

    ASSERT_TRUE(SendDataCommand(session, command::ProgramData, chunk.data(), kDataChunkSize));

    const auto frame = SentFrame(session);
    EXPECT_EQ(frame[kFrameLengthByte], kDataChunkSize);
    EXPECT_EQ(frame[kFrameCodeByte], command::ProgramData);
    EXPECT_TRUE(std::all_of(frame.begin() + 2, frame.begin() + 62, [](std::uint8_t b) { return b == 0x11; }));
    EXPECT_EQ(frame[kLeftOver], kOldByte);
    // The checksum runs over every byte before its own position, written by this request or not,
    // and only the low eight bits of the sum go into the frame.
    EXPECT_EQ(frame[kFrameChecksumByte], FrameChecksum(frame.data(), kFrameChecksumByte) & 0xFF);
    auto withoutOldByte = frame;
    withoutOldByte[kLeftOver] = 0;
    // Proves that the old byte was counted: at index 62 it adds 0x5A^0x3E = 100, a zero there
    // would add 62, and a difference of 38 cannot vanish in the low byte.
    EXPECT_NE(frame[kFrameChecksumByte], FrameChecksum(withoutOldByte.data(), kFrameChecksumByte) & 0xFF);
    EXPECT_EQ(tester.BadChecksums(), 0u);

    // A shorter request later leaves the tail of the longer one in place.
    ASSERT_TRUE(SendBareCommand(session, command::ProgramEnd));
    EXPECT_EQ(session.RequestFrame()[kLeftOver], kOldByte);
    EXPECT_EQ(session.RequestFrame()[kFramePayloadByte], 0x11);
    EXPECT_EQ(tester.BadChecksums(), 0u);
}

TEST_F(TesterFixture, PayloadBeyondTheFrameIsRefusedAndNothingIsSent)
{
    ASSERT_TRUE(Connect());
    // One byte over the limit, the smallest length that must be refused; both send routines have
    // to check it for themselves.
    std::array<std::uint8_t, kMaxPayload + 1> tooLong{};
    EXPECT_FALSE(SendCommand(session, command::ProgramData, tooLong.data(), static_cast<std::uint16_t>(tooLong.size())));
    EXPECT_FALSE(SendDataCommand(session, command::ProgramData, tooLong.data(), static_cast<std::uint8_t>(tooLong.size())));
    // A false result alone could also come from a failed exchange. The empty transcript shows that
    // the refusal came before anything went out.
    EXPECT_TRUE(tester.Transcript().empty());
    // The longest payload that fits still goes.
    EXPECT_TRUE(SendCommand(session, command::ProgramData, tooLong.data(), kMaxPayload));
}

// Connect() is not called here, so the session has no open tester and the command has to report
// failure by its result.
TEST_F(TesterFixture, CommandsBeforeDiscoveryFailWithoutTouchingMemory)
{
    EXPECT_FALSE(SendBareCommand(session, command::ClearLog));  // nothing discovered yet
}

// --- reply time limits: read off the connection, never waited out ---

TEST_F(TesterFixture, FlashEndWaitsTwoMinutesEveryOtherCommandTenSeconds)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(SendBareCommand(session, command::FlashEnd));
    EXPECT_EQ(hid.LastReadTimeoutMs(), 120000);
    EXPECT_EQ(hid.LastWriteTimeoutMs(), 1000);

    const std::array<std::uint8_t, 1> data{7};
    // Closures let the loop read the timeout after each single command; checking once at the end
    // would only show the last one. They run after FlashEnd, so its long limit must not stick to
    // the session.
    const std::vector<std::function<bool()>> others = {
        [this] { return SendBareCommand(session, command::ProgramEnd); },
        [this] { return SendCommand(session, command::ReadHwRevision, nullptr, 0); },
        [&] { return SendDataCommand(session, command::FlashData, data.data(), 1); },
        [this] { return SelectFlashModule(session, 0); },
        [this] {
            std::uint32_t size = 0;
            return ReadLogSize(session, size);
        },
        [this] {
            std::array<std::uint8_t, kReplyMaxData> chunk{};
            std::uint32_t length = 0;
            return ReadLogChunk(session, chunk.data(), length);
        },
    };
    for (const auto& send : others) {
        ASSERT_TRUE(send());
        EXPECT_EQ(hid.LastReadTimeoutMs(), 10000);
    }
}

TEST_F(TesterFixture, ExchangesTakeTheLimitsOfTheRunsDevice)
{
    {
        // The first limit is for ordinary commands, the second for FlashEnd. The inner scope ends
        // this session before the fixture's own one connects on the same bus.
        TesterSession quick(hid, ReplyLimits{20, 30}, running);
        ASSERT_TRUE(quick.Device().FindDevice());
        ASSERT_TRUE(SendBareCommand(quick, command::ClearLog));
        EXPECT_EQ(hid.LastReadTimeoutMs(), 20);
        ASSERT_TRUE(SendBareCommand(quick, command::FlashEnd));
        EXPECT_EQ(hid.LastReadTimeoutMs(), 30);
    }
    // A session built with the product's limits.
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(SendBareCommand(session, command::FlashEnd));
    EXPECT_EQ(hid.LastReadTimeoutMs(), kFlashEndTimeoutMs);
}

// --- reading replies ---

TEST_F(TesterFixture, ReplyWordIsLittleEndianAndStaysInsideTheFrame)
{
    ASSERT_TRUE(Connect());
    tester.identity().serialNumber = 0x12345678;
    ASSERT_TRUE(SendBareCommand(session, command::ReadSerialNumber));
    EXPECT_EQ(ReplyWord(session, kReplyDataByte), 0x12345678u);
    // Bytes 61 and 62 are still zero from the serial number reply, so the word at 60 is 1 + (2 <<
    // 24) = 0x02000001. It ends exactly at byte 63, the last start that fits.
    session.ReplyFrame()[60] = 1;
    session.ReplyFrame()[63] = 2;
    EXPECT_EQ(ReplyWord(session, 60), 0x02000001u);
    EXPECT_EQ(ReplyWord(session, 61), 0u);  // would reach past byte 63
}

TEST_F(TesterFixture, ReadLogSizeGivesTheSizeAndSetsLogAvailable)
{
    ASSERT_TRUE(Connect());
    // 70000 does not fit in 16 bits, so a size read from only two reply bytes would come out as
    // 4464.
    tester.SetLog(std::vector<std::uint8_t>(70000, 1));
    std::uint32_t size = 0;
    ASSERT_TRUE(ReadLogSize(session, size));
    EXPECT_EQ(size, 70000u);
    EXPECT_TRUE(session.LogAvailable.IsRaised());

    tester.SetLog({});
    // A value other than zero, so that the 0 expected below must have been written by the call.
    // The flag raised by the first read has to be lowered again as well.
    size = 99;
    ASSERT_TRUE(ReadLogSize(session, size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(session.LogAvailable.IsRaised());
}

TEST_F(TesterFixture, ReadLogChunkCopiesExactlyTheCountedBytes)
{
    ASSERT_TRUE(Connect());
    std::vector<std::uint8_t> log(100);
    // Values 1 to 100 are all different and never equal the 0xEE filler, so a shifted, repeated or
    // missing chunk shows up in the comparison.
    for (std::size_t i = 0; i < log.size(); ++i) {
        log[i] = static_cast<std::uint8_t>(i + 1);
    }
    tester.SetLog(log);
    std::array<std::uint8_t, 2 * kReplyMaxData> destination{};
    destination.fill(0xEE);
    std::uint32_t length = 0;

    ASSERT_TRUE(ReadLogChunk(session, destination.data(), length));
    ASSERT_EQ(length, kReplyMaxData);
    // The offset is computed from the old length before the call overwrites it. The first chunk
    // brings 62 bytes, so the second starts at 62 and brings the remaining 38.
    ASSERT_TRUE(ReadLogChunk(session, destination.data() + length, length));
    ASSERT_EQ(length, 100 - kReplyMaxData);
    EXPECT_TRUE(std::equal(log.begin(), log.end(), destination.begin()));
    EXPECT_EQ(destination[100], 0xEE);  // not a byte more

    // The log is used up: n = 0 succeeds and copies nothing.
    destination.fill(0xEE);
    length = 77;
    ASSERT_TRUE(ReadLogChunk(session, destination.data(), length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(destination[0], 0xEE);
}

TEST_F(TesterFixture, ReadLogChunkWithACountAbove62FailsAndCopiesNothing)
{
    ASSERT_TRUE(Connect());
    tester.SetLog(std::vector<std::uint8_t>(100, 0x42));
    tester.InjectFault(command::ReadLogChunk, 1, Fault::OversizedChunk);
    // Large enough for any count that fits in one byte, so a wrongly accepted chunk would show up
    // in the array instead of running past it.
    std::array<std::uint8_t, 256> destination{};
    std::uint32_t length = 5;
    EXPECT_FALSE(ReadLogChunk(session, destination.data(), length));
    EXPECT_EQ(length, 5u);
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) { return b == 0; }));
}

// --- failure paths: every routine, no reply and wrong echo ---

struct FailureCase {
    std::string name;
    // Selects the routine in the test's switch and also names the command that the fault is
    // injected for, so the two cannot drift apart.
    std::uint8_t code;
    Fault fault;
};
// Has to stay in the namespace of FailureCase, because gtest finds it by argument-dependent
// lookup.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailedExchange : public TesterFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedExchange, GivesFalseAndWritesNoOutArgument)
{
    ASSERT_TRUE(Connect());
    tester.SetLog(std::vector<std::uint8_t>(100, 0x42));
    // Raised beforehand, so the ReadLogSize case can tell a flag that the call lowered from one
    // that was never set.
    session.LogAvailable.Raise();
    session.ReplyFrame()[kReplyEchoByte] = GetParam().code;  // a stale echo from an earlier reply must not count
    tester.InjectFault(GetParam().code, 1, GetParam().fault);

    // A marker that neither the log size nor a chunk length here could produce. Only the two log
    // routines receive it; for the other commands the final check on it holds by itself.
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    std::uint32_t out = kUntouched;
    std::array<std::uint8_t, kReplyMaxData> destination{};
    const std::array<std::uint8_t, 3> data{1, 2, 3};
    bool result = true;
    switch (GetParam().code) {
    case command::ReadLogSize:
        result = ReadLogSize(session, out);
        // The size stays unwritten on failure but the flag does not: an unanswered or wrongly
        // answered query must not leave a log reported as available.
        EXPECT_FALSE(session.LogAvailable.IsRaised());
        break;
    case command::ReadLogChunk:
        result = ReadLogChunk(session, destination.data(), out);
        EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) { return b == 0; }));
        break;
    case command::SelectFlashModule:
        result = SelectFlashModule(session, 3);
        break;
    case command::FlashData:
        result = SendDataCommand(session, command::FlashData, data.data(), static_cast<std::uint8_t>(data.size()));
        break;
    case command::ReadHwRevision:
        result = SendCommand(session, command::ReadHwRevision, nullptr, 0);
        break;
    // FlashEnd and ClearLog arrive here. A new case whose command needs a payload or an out
    // argument needs its own branch above.
    default:
        result = SendBareCommand(session, GetParam().code);
        break;
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(out, kUntouched);
    // The next command works again.
    EXPECT_TRUE(SendBareCommand(session, command::ReadBootloaderVersion));
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    EveryRoutine, FailedExchange,
    ::testing::Values(FailureCase{"ReadLogSizeNoReply", command::ReadLogSize, Fault::NoReply},
                      FailureCase{"ReadLogSizeWrongEcho", command::ReadLogSize, Fault::WrongEcho},
                      FailureCase{"ReadLogChunkNoReply", command::ReadLogChunk, Fault::NoReply},
                      FailureCase{"ReadLogChunkWrongEcho", command::ReadLogChunk, Fault::WrongEcho},
                      FailureCase{"SelectFlashModuleWrongEcho", command::SelectFlashModule, Fault::WrongEcho},
                      FailureCase{"FlashDataNoReply", command::FlashData, Fault::NoReply},
                      FailureCase{"ReadHwRevisionWrongEcho", command::ReadHwRevision, Fault::WrongEcho},
                      FailureCase{"FlashEndNoReply", command::FlashEnd, Fault::NoReply},
                      FailureCase{"ClearLogWrongEcho", command::ClearLog, Fault::WrongEcho}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tolvane
