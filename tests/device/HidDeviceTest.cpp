// Discovery and the report exchange: which tester is opened, that connections
// never pile up, the three kinds of exchange result, and that a late reply is
// never taken for the reply to a later request.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "tests/support/TesterFixture.h"

namespace tolvane {
namespace {

using testing::TesterFixture;
using tester::Fault;
using tester::InProcessHid;
using tester::VirtualTester;

void PutRequest(CHidDevice& device, std::uint8_t code)
{
    device.outputReport.fill(0);
    device.outputReport[2] = code;
}

// --- discovery ---

TEST_F(TesterFixture, OfTwoTestersTheFirstIsUsedAndTheOtherNeverOpened)
{
    VirtualTester second;
    hid.Attach(second);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(SendBareCommand(session, command::ReadSerialNumber));
    EXPECT_EQ(tester.CommandCount(command::ReadSerialNumber), 1u);
    EXPECT_EQ(second.CommandCount(command::ReadSerialNumber), 0u);
    EXPECT_EQ(hid.TimesOpened(second), 0u);
}

TEST_F(TesterFixture, ATesterThatCannotBeOpenedIsSkippedAndRemembered)
{
    InProcessHid bus;
    bus.AttachUnopenable();
    CHidDevice alone(bus);
    EXPECT_FALSE(alone.FindDevice());
    EXPECT_TRUE(alone.PermissionDenied());

    VirtualTester reachable;
    bus.Attach(reachable);
    EXPECT_TRUE(alone.FindDevice());
    EXPECT_EQ(bus.TimesOpened(reachable), 1u);
}

TEST_F(TesterFixture, ThousandDiscoveriesKeepOneConnectionAndTheDestructorClosesIt)
{
    {
        CHidDevice polled(hid);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(polled.FindDevice());
            ASSERT_EQ(hid.OpenConnections(), 1);
        }
        tester.Unplug();
        EXPECT_FALSE(polled.FindDevice());
        EXPECT_EQ(hid.OpenConnections(), 0);  // the vanished tester's connection is closed too
        EXPECT_FALSE(polled.PermissionDenied());
        tester.Replug();
        ASSERT_TRUE(polled.FindDevice());
    }
    EXPECT_EQ(hid.OpenConnections(), 0);
}

TEST_F(TesterFixture, ReportLengthsAreThoseOfTheTester)
{
    ASSERT_TRUE(Connect());
    EXPECT_EQ(device.OutputReportByteLength(), 65u);
    EXPECT_EQ(device.InputReportByteLength(), 65u);
}

// --- the exchange ---

TEST_F(TesterFixture, ExchangeGivesZeroOneOrAnErrorThatIsNeither)
{
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeNoDevice);  // nothing discovered yet

    ASSERT_TRUE(Connect());
    PutRequest(device, command::ReadHwRevision);
    device.outputReport[0] = 0x77;
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeOk);
    EXPECT_EQ(tester.Transcript().back().request[1], command::ReadHwRevision);
    EXPECT_EQ(device.inputReport[2], command::ReadHwRevision);
    EXPECT_EQ(device.inputReport[3], tester.identity().hwRevision);

    tester.InjectFault(command::ReadHwRevision, 1, Fault::WrongEcho);
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeWrongEcho);

    tester.InjectFault(command::ReadHwRevision, 1, Fault::NoReply);
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeTimedOut);

    tester.InjectFault(command::ReadHwRevision, 1, Fault::Unplug);
    const int unplugged = ExchangeReports(device, kReplyTimeoutMs);
    EXPECT_NE(unplugged, kExchangeOk);
    EXPECT_NE(unplugged, kExchangeWrongEcho);
    const int gone = ExchangeReports(device, kReplyTimeoutMs);  // the write itself fails now
    EXPECT_NE(gone, kExchangeOk);
    EXPECT_NE(gone, kExchangeWrongEcho);
}

TEST_F(TesterFixture, ALateReplyIsDrainedAndNeverPassesForTheNextOne)
{
    ASSERT_TRUE(Connect());
    tester.InjectFault(command::FlashData, 1, Fault::LateReply);
    PutRequest(device, command::FlashData);
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeTimedOut);

    // The next chunk, same code: without draining, the late echo would pass.
    tester.InjectFault(command::FlashData, 1, Fault::NoReply);
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeTimedOut);

    // Another command gets its own reply, not a stale one.
    tester.InjectFault(command::ReadBootloaderVersion, 1, Fault::LateReply);
    PutRequest(device, command::ReadBootloaderVersion);
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeTimedOut);
    PutRequest(device, command::ReadSerialNumber);
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeOk);
    EXPECT_EQ(device.inputReport[3], tester.identity().serialNumber & 0xFF);
}

TEST_F(TesterFixture, RestartDeviceIsStillAnsweredBeforeTheTesterLeaves)
{
    tester.SetRestartAbsence(3);
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(SendBareCommand(session, command::RestartDevice));
    EXPECT_FALSE(SendBareCommand(session, command::ReadHwRevision));
}

// --- platform errors, through a scripted connection ---

class ScriptedConnection : public HidConnection {
public:
    int writeResult = 65;
    int readResult = 64;
    int error = 0;
    std::vector<std::uint8_t> reply;  // copied into the read buffer
    int drains = 0;
    // The next calls a signal interrupts (-1, EINTR), as poll() and write() report it.
    int interruptedWrites = 0;
    int interruptedReads = 0;
    std::vector<int> readTimeouts;
    int lastError = 0;

    int Write(const std::uint8_t*, std::size_t, int) override
    {
        if (interruptedWrites > 0) {
            --interruptedWrites;
            lastError = EINTR;
            return -1;
        }
        lastError = error;
        return writeResult;
    }
    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        readTimeouts.push_back(timeoutMs);
        if (interruptedReads > 0) {
            --interruptedReads;
            lastError = EINTR;
            return -1;
        }
        lastError = error;
        for (std::size_t i = 0; i < reply.size() && i < capacity; ++i) {
            report[i] = reply[i];
        }
        return readResult;
    }
    void DrainInput() override { ++drains; }
    int LastError() const override { return lastError; }
};

class ScriptedBackend : public HidBackend {
public:
    ScriptedConnection* last = nullptr;
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        return {{"scripted", vendorId, productId, std::nullopt, std::nullopt}};
    }
    std::unique_ptr<HidConnection> Open(const std::string&, int*) override
    {
        auto connection = std::make_unique<ScriptedConnection>();
        last = connection.get();
        return connection;
    }
};

TEST(ExchangeErrors, PlatformErrorsNeverReadAsSuccessOrWrongEcho)
{
    ScriptedBackend backend;
    CHidDevice device(backend);
    ASSERT_TRUE(device.FindDevice());
    ScriptedConnection& connection = *backend.last;
    device.outputReport[2] = command::ReadHwRevision;

    connection.writeResult = -1;
    connection.error = EPERM;  // errno 1 must not look like "wrong echo"
    int result = ExchangeReports(device, kReplyTimeoutMs);
    EXPECT_NE(result, kExchangeOk);
    EXPECT_NE(result, kExchangeWrongEcho);

    connection.error = 0;  // failure without a reason must not look like success
    result = ExchangeReports(device, kReplyTimeoutMs);
    EXPECT_NE(result, kExchangeOk);
    EXPECT_NE(result, kExchangeWrongEcho);

    connection.writeResult = 65;
    connection.readResult = -1;
    connection.error = EIO;
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), EIO);
    EXPECT_EQ(connection.drains, 3);  // before every write
}

// A stop signal interrupts poll() or write(): the request still goes out and
// its reply is still waited for within the same limit; neither an unplug nor
// a failure.
TEST(ExchangeErrors, ASignalDuringTheWaitIsNoUnplug)
{
    ScriptedBackend backend;
    CHidDevice device(backend);
    ASSERT_TRUE(device.FindDevice());
    ScriptedConnection& connection = *backend.last;
    device.outputReport[2] = command::ReadHwRevision;
    connection.reply = {1, command::ReadHwRevision};
    connection.interruptedWrites = 1;
    connection.interruptedReads = 2;
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeOk);
    ASSERT_EQ(connection.readTimeouts.size(), 3u);
    EXPECT_LE(connection.readTimeouts[2], connection.readTimeouts[0]) << "no more than the limit in all";

    // Signals without end: the limit still ends the wait, as no reply in time.
    connection.interruptedReads = 1'000'000'000;
    EXPECT_EQ(ExchangeReports(device, 5), kExchangeTimedOut);
}

TEST(ExchangeErrors, AShortReportLeavesNoStaleEchoBehind)
{
    ScriptedBackend backend;
    CHidDevice device(backend);
    ASSERT_TRUE(device.FindDevice());
    device.outputReport[2] = command::ReadHwRevision;
    device.inputReport.fill(command::ReadHwRevision);  // what an earlier reply left
    backend.last->reply = {0};
    backend.last->readResult = 1;  // only the count byte arrived
    EXPECT_EQ(ExchangeReports(device, kReplyTimeoutMs), kExchangeWrongEcho);
    EXPECT_EQ(device.inputReport[2], 0);
}

// --- the chosen tester ---

// A bus whose listing the test writes: node names and ports as sysfs would
// give them, and which nodes were opened.
class ListedBackend : public HidBackend {
public:
    std::vector<HidInterfaceInfo> listed;
    std::vector<std::string> opened;
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t, std::uint16_t) override { return listed; }
    std::unique_ptr<HidConnection> Open(const std::string& path, int*) override
    {
        opened.push_back(path);
        return std::make_unique<ScriptedConnection>();
    }
};

TEST(ChosenTester, OnlyTheChosenIsOpenedAndARestartIsFollowedByItsPort)
{
    ListedBackend backend;
    backend.listed = {{"/dev/hidraw0", kTesterVendorId, kTesterProductId, "1-2", std::nullopt},
                      {"/dev/hidraw1", kTesterVendorId, kTesterProductId, "1-3", std::nullopt}};
    CHidDevice device(backend);
    device.Serve({"/dev/hidraw1", std::nullopt});  // chosen by its node
    ASSERT_TRUE(device.FindDevice());
    EXPECT_EQ(backend.opened, std::vector<std::string>{"/dev/hidraw1"});
    ASSERT_TRUE(device.Choice());
    EXPECT_EQ(device.Choice()->port, "1-3");  // learnt at the find

    // It restarts and comes back as hidraw2 on its port; another tester takes
    // its old node name meanwhile.
    backend.listed = {{"/dev/hidraw1", kTesterVendorId, kTesterProductId, "1-2", std::nullopt},
                      {"/dev/hidraw2", kTesterVendorId, kTesterProductId, "1-3", std::nullopt}};
    ASSERT_TRUE(device.FindDevice());
    EXPECT_EQ(backend.opened.back(), "/dev/hidraw2");

    // Gone from its port: no other tester is taken in its place.
    backend.listed = {{"/dev/hidraw1", kTesterVendorId, kTesterProductId, "1-2", std::nullopt}};
    backend.opened.clear();
    EXPECT_FALSE(device.FindDevice());
    EXPECT_TRUE(backend.opened.empty());
}

TEST(ChosenTester, WithoutAPortTheNodeDecides)
{
    const std::optional<TesterChoice> chosen = TesterChoice{"inprocess:1", std::nullopt};
    EXPECT_TRUE(IsChosen({"inprocess:1", kTesterVendorId, kTesterProductId, std::nullopt, std::nullopt}, chosen));
    EXPECT_FALSE(IsChosen({"inprocess:0", kTesterVendorId, kTesterProductId, std::nullopt, std::nullopt}, chosen));
    EXPECT_TRUE(IsChosen({"anything", kTesterVendorId, kTesterProductId, "1-2", std::nullopt}, std::nullopt));
}

} // namespace
} // namespace tolvane
