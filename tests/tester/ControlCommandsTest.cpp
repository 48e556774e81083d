// tolvane-tester's control protocol on the models, without a testbed.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "device/Commands.h"
#include "tester/program/ControlCommands.h"
#include "tests/support/TesterRequest.h"

namespace tolvane::tester {
namespace {

using tolvane::testing::TesterRequest;

// Stands in for the bench: the testers are real models, the calls on the bus are only written
// down, and held and late are numbers the test sets by hand.
class FakeBench : public Bench {
public:
    // Two testers, so index 1 is valid and index 2 is the first that does not exist.
    FakeBench() : testers(2) {}
    unsigned TesterCount() const override { return static_cast<unsigned>(testers.size()); }
    VirtualTester& Tester(unsigned index) override { return testers.at(index); }
    void FollowPresence(unsigned index) override { followed.push_back(index); }
    void DenyOpen(unsigned index, bool denied) override { denials.push_back({index, denied}); }
    void Reset() override { ++resets; }
    unsigned HeldReplies() const override { return held; }
    unsigned ReleaseHeldReplies() override { return std::exchange(held, 0u); }
    unsigned LateReplies() const override { return late; }
    unsigned held = 0;
    unsigned late = 0;

    std::vector<VirtualTester> testers;
    std::vector<unsigned> followed;
    std::vector<std::pair<unsigned, bool>> denials;
    int resets = 0;
};

class ControlCommandsTest : public ::testing::Test {
protected:
    // The session lives as long as the test, so a select in one line decides which tester the next
    // lines address.
    std::string Run(const std::string& line) { return ExecuteControlLine(line, bench, session); }

    FakeBench bench;
    ControlSession session;
};

TEST_F(ControlCommandsTest, IdentityFieldsRoundTripAndReachTheModel)
{
    EXPECT_EQ(Run("set modules 131x3"), "ok");
    EXPECT_EQ(Run("set serial 0x1234"), "ok");
    EXPECT_EQ(Run("get modules"), "ok 131,131,131");
    // Numbers are taken in hexadecimal but given in decimal: 0x1234 is 4660.
    EXPECT_EQ(Run("get serial"), "ok 4660");
    EXPECT_EQ(bench.testers[0].identity().programModules.size(), 3u);

    const auto reply = bench.testers[0].Handle(TesterRequest(command::ReadSerialNumber));
    ASSERT_TRUE(reply);
    // The serial number travels low byte first, so 0x1234 arrives as 0x34, 0x12.
    EXPECT_EQ((*reply)[kReplyDataByte], 0x34);
    EXPECT_EQ((*reply)[kReplyDataByte + 1], 0x12);
}

TEST_F(ControlCommandsTest, SelectAddressesTheOtherTester)
{
    EXPECT_EQ(Run("select 1"), "ok");
    EXPECT_EQ(Run("set serial 9"), "ok");
    EXPECT_EQ(bench.testers[1].identity().serialNumber, 9u);
    EXPECT_NE(bench.testers[0].identity().serialNumber, 9u);
    EXPECT_EQ(Run("select 2"), "error no such tester");
    EXPECT_EQ(session.selected, 1u);
    EXPECT_EQ(Run("reset"), "ok");
    EXPECT_EQ(bench.resets, 1);
    // FakeBench only counts the reset, so the return to tester 0 is the work of the reset command
    // itself.
    EXPECT_EQ(session.selected, 0u);
}

TEST_F(ControlCommandsTest, FaultsAndPresenceGoToTheModelAndTheBus)
{
    // The fault's words are code, occurrence and kind: the first serial number request after this
    // is answered, the second is not.
    EXPECT_EQ(Run("fault 1 2 no-reply"), "ok");
    EXPECT_TRUE(bench.testers[0].Handle(TesterRequest(command::ReadSerialNumber)));
    EXPECT_FALSE(bench.testers[0].Handle(TesterRequest(command::ReadSerialNumber)));
    EXPECT_EQ(Run("fault 15 1 held-reply"), "ok");
    const VirtualTester::Answer held = bench.testers[0].Respond(TesterRequest(command::FlashEnd));
    EXPECT_TRUE(held.reply && held.held && !held.late) << "carried out, its reply kept back";
    // The model only marks the reply as held; keeping and counting it is the bench's part, so the
    // test sets the number itself.
    bench.held = 1;
    EXPECT_EQ(Run("held"), "ok 1");
    EXPECT_EQ(Run("release"), "ok 1");
    bench.late = 2;
    EXPECT_EQ(Run("late"), "ok 2");

    EXPECT_EQ(Run("unplug"), "ok");
    EXPECT_EQ(Run("get present"), "ok 0");
    EXPECT_EQ(Run("replug"), "ok");
    EXPECT_EQ(Run("get present"), "ok 1");
    EXPECT_EQ(bench.followed, (std::vector<unsigned>{0, 0}));

    EXPECT_EQ(Run("select 1"), "ok");
    EXPECT_EQ(Run("deny-open 1"), "ok");
    EXPECT_EQ(Run("deny-open yes"), "error usage: deny-open 1|0");
    EXPECT_EQ(bench.denials, (std::vector<std::pair<unsigned, bool>>{{1, true}}));
}

TEST_F(ControlCommandsTest, ReportsWhatTheTesterReceived)
{
    VirtualTester& tester = bench.testers[0];
    tester.Handle(TesterRequest(command::ProgramBegin));
    tester.Handle(TesterRequest(command::ProgramData, {0xAB, 0x00, 0x11}));
    tester.Handle(TesterRequest(command::ProgramEnd));
    Frame bad = TesterRequest(command::ClearLog);
    // Any change to the checksum byte makes it wrong; the request is still recorded below as the
    // fourth exchange, with code 20.
    ++bad[kFrameChecksumByte];
    tester.Handle(bad);

    EXPECT_EQ(Run("received program"), "ok ab0011");
    EXPECT_EQ(Run("transfers program"), "ok 1");
    EXPECT_EQ(Run("received flash 3"), "ok");
    EXPECT_EQ(Run("codes"), "ok 10 11 12 20");
    EXPECT_EQ(Run("count 11"), "ok 1");
    EXPECT_EQ(Run("bad-checksums"), "ok 1");
    EXPECT_EQ(Run("exchanges"), "ok 4");
    // The answer is the frame in hex: length 03, code 0b (11), then the payload. Thirteen
    // characters are "ok " and these five bytes; exchanges count from 0, so 1 is the data request.
    EXPECT_EQ(Run("request 1").substr(0, 13), "ok 030bab0011");
    EXPECT_EQ(Run("request 4"), "error no such exchange");
}

TEST_F(ControlCommandsTest, TheLogIsSetFromHex)
{
    EXPECT_EQ(Run("log 0102ff"), "ok");
    EXPECT_EQ(bench.testers[0].Log(), (std::vector<std::uint8_t>{0x01, 0x02, 0xFF}));
    EXPECT_EQ(Run("log"), "ok");
    EXPECT_TRUE(bench.testers[0].Log().empty());
}

TEST_F(ControlCommandsTest, MalformedRequestsAreAnsweredWithAnErrorAndChangeNothing)
{
    // Several entries sit just outside a limit: 256 for a byte, 0 and 63 around the chunk sizes 1
    // to 62, 13 for flash modules 0 to 12.
    const std::vector<std::string> malformed = {
        "", "frobnicate", "log 0g", "log 012", "set hw-revision 256", "set chunk-size 0", "set chunk-size 63",
        "set modules 1,,2", "set serial", "get nothing", "fault 1 0 no-reply", "fault 1 1 explode",
        "fault 256 1 no-reply", "count", "received", "received flash 13", "received disk", "select x",
    };
    for (const std::string& line : malformed) {
        EXPECT_EQ(Run(line).rfind("error ", 0), 0u) << line;
    }
    EXPECT_EQ(bench.testers[0].identity().hwRevision, Identity{}.hwRevision);
    // Code 1 is the serial number request, so an answer shows that none of the refused faults on
    // it was kept.
    EXPECT_TRUE(bench.testers[0].Handle(TesterRequest(command::ReadSerialNumber)));
}

} // namespace
} // namespace tolvane::tester
