// The tester's replies as the worker meets them: a connection poll that reads
// the whole identity (every bootloader layout class), then ReadLogSize and the
// log read loop over ReadLogChunk, all through the device object while the
// fuzzed reply backend changes, cuts or withholds what the virtual tester
// answers. Nothing may be read or written outside a frame or the log buffer.
//
// Input: the tester's identity and log, then one reply choice per exchange.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/Pacing.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/TesterSession.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzedReplyBackend.h"
#include "servicelog/LogReadLoop.h"
#include "status/ConnectionPoll.h"
#include "status/IdentityReplies.h"
#include "tester/VirtualTester.h"
#include "tests/support/FakePanel.h"

namespace {

constexpr std::uint32_t kBootloaderClasses[] = {101, 102, 210, 211, 250};
constexpr std::size_t kMostModulesReported = 40;  // beyond the 16 and 13 a list holds
constexpr std::size_t kLongestLog = 512;
constexpr std::size_t kLongestBuffer = 1024;
constexpr unsigned kMostChunks = 200;  // a tester that keeps sending empty chunks

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

tolvane::tester::Identity IdentityFrom(tolvane::fuzz::FuzzInput& input)
{
    tolvane::tester::Identity identity;
    const std::uint8_t choice = input.Byte();
    identity.bootloaderVersion = choice < 200 ? kBootloaderClasses[choice % std::size(kBootloaderClasses)]
                                              : input.Word();
    identity.hwRevision = input.Byte();
    identity.serialNumber = input.Word();
    identity.programModules.assign(input.Byte() % (kMostModulesReported + 1), 0);
    for (auto& word : identity.programModules) {
        word = input.Word();
    }
    identity.flashModules.assign(input.Byte() % (kMostModulesReported + 1), 0);
    for (auto& word : identity.flashModules) {
        word = input.Word();
    }
    return identity;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tolvane;
    fuzz::FuzzInput input(data, size);
    tester::VirtualTester tester(IdentityFrom(input));
    const std::size_t logLength = (input.Byte() | input.Byte() << 8) % (kLongestLog + 1);
    const std::span<const std::uint8_t> log = input.Take(logLength);
    tester.SetLog({log.begin(), log.end()});
    tester.SetChunkSize(static_cast<std::uint8_t>(1 + input.Byte() % tester::kMaxChunk));
    if (input.Byte() & 1) {
        tester.SetReportedLogSize(input.Word());
    }
    std::vector<std::uint8_t> buffer((input.Byte() | input.Byte() << 8) % (kLongestBuffer + 1));
    tester.RecordTranscript(false);

    SharedByte running;
    running.Raise();
    fuzz::FuzzedReplyBackend backend(tester, input);
    TesterSession session(backend, {}, running);
    testing::FakePanel panel;
    panel.Run().pacer = [](Milliseconds) {};

    PollConnection(session, panel);
    if (session.Connected.IsRaised()) {
        const std::uint8_t revision = session.HwRevision.Load();
        Require(revision == 0 || revision >= kLowestHwRevision);
        std::uint32_t logSize = 0;
        if (ReadLogSize(session, logSize) && logSize != 0) {
            unsigned chunks = 0;
            const auto outcome = RunLogReadLoop(logSize, buffer, session, panel, [&](std::uint8_t* into, std::uint32_t& length) {
                if (++chunks == kMostChunks) {
                    running.Clear();
                }
                const bool read = ReadLogChunk(session, into, length);
                Require(!read || length <= kReplyMaxData);
                return read;
            });
            Require(outcome != LogReadOutcome::TooLarge || logSize > buffer.size());
        }
    }
    return 0;
}
