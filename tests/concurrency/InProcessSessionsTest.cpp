// Two device objects on two threads sharing one in-process bus with two
// virtual testers, as two tester sessions of one process: each claims a tester
// of its own, every request reaches only that tester, a device object finds
// the other's tester held, and a test thread may look at a model meanwhile.
// Runs under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "common/LittleEndian.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/TesterRequest.h"

namespace tolvane {
namespace {

using tester::InProcessHid;
using tester::VirtualTester;

constexpr int kReplyWaitMs = 1000;  // the in-process bus answers at once; only a missing reply would wait

int Exchange(CHidDevice& device, std::uint8_t code)
{
    const tester::Frame request = testing::TesterRequest(code);
    std::copy(request.begin(), request.end(), device.outputReport.begin() + 1);
    return ExchangeReports(device, kReplyWaitMs);
}

std::uint32_t ReplyWord(const CHidDevice& device)
{
    return LittleEndianWord(std::span(device.inputReport).subspan(1), kReplyDataByte);
}

TEST(InProcessSessions, TwoDeviceObjectsOnTwoThreadsEachKeepATesterOfTheirOwn)
{
    VirtualTester first;
    VirtualTester second;
    first.identity().serialNumber = 4711;
    second.identity().serialNumber = 4712;
    InProcessHid bus(InProcessHid::Claims::OnePerTester);
    bus.Attach(first);
    bus.Attach(second);

    constexpr unsigned kRequests = 400;
    constexpr unsigned kRequestsPerPoll = 20;
    struct Session {
        std::uint8_t code;  // each session asks something else, so a stray request shows
        std::uint32_t serial = 0;
        unsigned failures = 0;
    };
    std::array<Session, 2> sessions = {Session{command::ReadBootloaderVersion}, Session{command::ReadHwRevision}};
    // Both have found their tester before either lets go of it.
    std::latch bothFound(static_cast<std::ptrdiff_t>(sessions.size()));
    const auto run = [&](Session& session) {
        CHidDevice device(bus);
        const bool found = device.FindDevice();
        bothFound.arrive_and_wait();
        if (!found || Exchange(device, command::ReadSerialNumber) != kExchangeOk) {
            ++session.failures;
            return;
        }
        session.serial = ReplyWord(device);
        for (unsigned i = 0; i < kRequests; ++i) {
            // Polls in between, as a session's cycle does: the discovery asks
            // both testers while the other session talks to its own.
            if (i % kRequestsPerPoll == 0 && !device.FindDevice()) {
                ++session.failures;
            }
            session.failures += Exchange(device, session.code) != kExchangeOk;
        }
    };
    std::thread one(run, std::ref(sessions[0]));
    std::thread other(run, std::ref(sessions[1]));
    for (int look = 0; look < 100; ++look) {
        for (VirtualTester* tester : {&first, &second}) {
            const auto lock = bus.LockTester(*tester);
            EXPECT_LE(tester->Transcript().size(), kRequests + 1);
        }
    }
    one.join();
    other.join();

    EXPECT_NE(sessions[0].serial, sessions[1].serial) << "each session on a tester of its own";
    for (const Session& session : sessions) {
        SCOPED_TRACE("session asking command " + std::to_string(session.code));
        EXPECT_EQ(session.failures, 0u);
        ASSERT_TRUE(session.serial == 4711 || session.serial == 4712) << session.serial;
        const VirtualTester& own = session.serial == 4711 ? first : second;
        EXPECT_EQ(own.CommandCount(session.code), kRequests);
        EXPECT_EQ(own.Transcript().size(), kRequests + 1) << "its serial query and its requests, nothing else";
    }
}

TEST(InProcessSessions, AClaimedTesterIsHeldForTheOtherDeviceObjectsUntilItsClaimGoes)
{
    VirtualTester only;
    InProcessHid bus(InProcessHid::Claims::OnePerTester);
    bus.Attach(only);
    auto holder = std::make_unique<CHidDevice>(bus);
    ASSERT_TRUE(holder->FindDevice());
    ASSERT_TRUE(holder->FindDevice()) << "its own claim is kept from poll to poll";

    CHidDevice waiting(bus);
    EXPECT_FALSE(waiting.FindDevice());
    ASSERT_TRUE(waiting.HeldBy());
    EXPECT_EQ(waiting.HeldBy()->pid, static_cast<int>(getpid()));
    EXPECT_EQ(waiting.HeldBy()->program, tester::kInProcessHolder);
    EXPECT_EQ(bus.TimesOpened(only), 2u) << "a held tester is never opened";

    holder.reset();
    EXPECT_TRUE(waiting.FindDevice());
    EXPECT_FALSE(waiting.HeldBy());

    // The default bus grants every claim: a device object that replaces
    // another finds the tester while the first still exists.
    VirtualTester shared;
    InProcessHid sharedBus;
    sharedBus.Attach(shared);
    CHidDevice before(sharedBus);
    CHidDevice after(sharedBus);
    EXPECT_TRUE(before.FindDevice());
    EXPECT_TRUE(after.FindDevice());
}

} // namespace
} // namespace tolvane
