// The virtual tester answers as the real one is specified to: reply layouts,
// the log, transfers and installation, restarts, faults, and its own checks.
// Requests go straight to the model here; a few go through the in-process bus.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/LittleEndian.h"
#include "device/Commands.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TesterRequest.h"

namespace tolvane::tester {
namespace {

using tolvane::testing::Bytes;
using tolvane::testing::TesterRequest;

// Sends one well-formed request and wants an answer. A missing one fails the test but does not
// stop it: the caller goes on with a frame of zeros. Where silence is expected, the tests call
// Handle directly.
Frame Ask(VirtualTester& tester, std::uint8_t code, const Bytes& payload = {})
{
    const auto reply = tester.Handle(TesterRequest(code, payload));
    EXPECT_TRUE(reply.has_value()) << "no reply to code " << int{code};
    return reply.value_or(Frame{});
}

// Consecutive numbers, so a version in the wrong place shows by its value: Versions(300, 3) is
// 300, 301, 302.
std::vector<std::uint32_t> Versions(std::uint32_t first, std::size_t count)
{
    std::vector<std::uint32_t> versions(count);
    for (std::size_t i = 0; i < count; ++i) {
        versions[i] = first + static_cast<std::uint32_t>(i);
    }
    return versions;
}

// --- identity ---

TEST(VirtualTesterIdentity, AnswersSerialBootloaderAndRevisionWithEcho)
{
    VirtualTester tester({.hwRevision = 4, .serialNumber = 0xFFFFFFFF, .bootloaderVersion = 131});
    const Frame serial = Ask(tester, command::ReadSerialNumber);
    EXPECT_EQ(serial[kReplyEchoByte], command::ReadSerialNumber);
    EXPECT_EQ(LittleEndianWord(serial, 2), 0xFFFFFFFFu);
    EXPECT_EQ(LittleEndianWord(Ask(tester, command::ReadBootloaderVersion), 2), 131u);
    EXPECT_EQ(Ask(tester, command::ReadHwRevision)[2], 4);
}

TEST(VirtualTesterIdentity, ModuleVersionsBelowBootloader102AreTwoWordsWithoutCount)
{
    // 101 is the last bootloader version with the old layout. Sixteen modules are set although
    // only two are sent, so that a third would be noticed.
    VirtualTester tester({.bootloaderVersion = 101, .programModules = Versions(300, 16)});
    const Frame reply = Ask(tester, command::ReadModuleVersions);
    EXPECT_EQ(LittleEndianWord(reply, 2), 300u);
    EXPECT_EQ(LittleEndianWord(reply, 6), 301u);
    // Byte 10 is where a third word would stand; zero cannot be one of the versions, which start
    // at 300.
    EXPECT_EQ(LittleEndianWord(reply, 10), 0u);
}

TEST(VirtualTesterIdentity, ModuleVersionsFrom102AreCountedInTwoGroups)
{
    VirtualTester tester({.bootloaderVersion = 102, .programModules = Versions(300, 12)});
    const Frame first = Ask(tester, command::ReadModuleVersions);
    // The count takes byte 2 and the versions start at byte 6, so module 7 stands at 6 + 4 * 7 =
    // 34.
    EXPECT_EQ(first[2], 12);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(LittleEndianWord(first, 6 + 4 * i), 300 + i);
    }
    EXPECT_EQ(LittleEndianWord(first, 6 + 4 * 8), 0u);  // module 8 comes in the second group
    const Frame second = Ask(tester, command::ReadMoreModuleVersions);
    for (std::size_t i = 0; i < 4; ++i) {
        // The second group starts at byte 6 too, so its entry i is module 8 + i.
        EXPECT_EQ(LittleEndianWord(second, 6 + 4 * i), 308 + i);
    }

    tester.identity().programModules = Versions(500, 20);  // more than the product takes
    EXPECT_EQ(Ask(tester, command::ReadModuleVersions)[2], 20);
    // The count says 20, but two groups of eight carry only 16: the last one sent is module 15,
    // 500 + 15 = 515.
    EXPECT_EQ(LittleEndianWord(Ask(tester, command::ReadMoreModuleVersions), 6 + 4 * 7), 515u);
}

TEST(VirtualTesterIdentity, FlashVersionsSplitAtBootloader211)
{
    // 210 and 211 are the two sides of the change: up to 210 the reply holds one version and no
    // count, though thirteen are set.
    VirtualTester old({.bootloaderVersion = 210, .flashModules = Versions(700, 13)});
    const Frame oneWord = Ask(old, command::ReadFlashVersions);
    EXPECT_EQ(LittleEndianWord(oneWord, 2), 700u);
    EXPECT_EQ(LittleEndianWord(oneWord, 6), 0u);

    VirtualTester counted({.bootloaderVersion = 211, .flashModules = Versions(700, 13)});
    const Frame all = Ask(counted, command::ReadFlashVersions);
    EXPECT_EQ(all[2], 13);
    EXPECT_EQ(LittleEndianWord(all, 6), 700u);
    EXPECT_EQ(LittleEndianWord(all, 6 + 4 * 12), 712u);
}

// --- the log ---

TEST(VirtualTesterLog, HandsOutTheLogInChunksAndClearLogEmptiesIt)
{
    VirtualTester tester;
    Bytes log = tolvane::testing::PatternPayload(130, 3);
    tester.SetLog(log);
    EXPECT_EQ(LittleEndianWord(Ask(tester, command::ReadLogSize), 2), 130u);

    Bytes received;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const Frame reply = Ask(tester, command::ReadLogChunk);
        // Fatal, because the count is the length of the copy in the next line and a larger one
        // would read past the frame.
        ASSERT_LE(reply[kReplyCountByte], kReplyMaxData);
        received.insert(received.end(), reply.begin() + 2, reply.begin() + 2 + reply[kReplyCountByte]);
    }
    EXPECT_EQ(received, log);  // 62 + 62 + 6, then empty chunks

    Ask(tester, command::ReadLogSize);  // a new download starts from the beginning
    EXPECT_EQ(Ask(tester, command::ReadLogChunk)[2], log[0]);

    Ask(tester, command::ClearLog);
    EXPECT_TRUE(tester.Log().empty());
    EXPECT_EQ(tester.LogClears(), 1u);
    EXPECT_EQ(LittleEndianWord(Ask(tester, command::ReadLogSize), 2), 0u);
}

TEST(VirtualTesterLog, ChunkSizeAndReportedSizeAreAdjustable)
{
    VirtualTester tester;
    tester.SetLog(Bytes(100, 1));
    tester.SetChunkSize(7);
    // Changes only what the size reply says; the log still has 100 bytes, so the two can be made
    // to disagree.
    tester.SetReportedLogSize(90);
    EXPECT_EQ(LittleEndianWord(Ask(tester, command::ReadLogSize), 2), 90u);
    EXPECT_EQ(Ask(tester, command::ReadLogChunk)[kReplyCountByte], 7);
    tester.SetChunkSize(0);  // taken as 1
    EXPECT_EQ(Ask(tester, command::ReadLogChunk)[kReplyCountByte], 1);
}

// --- transfers and installation ---

void Transfer(VirtualTester& tester, std::uint8_t begin, const Bytes& beginPayload, std::uint8_t data,
              std::uint8_t end, const Bytes& payload)
{
    // beginPayload holds the module number for a flash transfer and is empty for the other
    // targets.
    Ask(tester, begin, beginPayload);
    // Cuts the payload into data requests of at most kDataChunkSize bytes, the last one shorter if
    // need be. An empty payload sends none, just begin and end.
    for (std::size_t at = 0; at < payload.size(); at += kDataChunkSize) {
        const std::size_t n = std::min<std::size_t>(kDataChunkSize, payload.size() - at);
        Ask(tester, data, Bytes(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                payload.begin() + static_cast<std::ptrdiff_t>(at + n)));
    }
    // Ask wants an answer here too, so a tester that restarts after the transfer must reply before
    // it leaves.
    Ask(tester, end);
}

TEST(VirtualTesterTransfer, ReassemblesEachTargetAndInstallsFromTheCatalog)
{
    tolvane::testing::TempFolder catalog;
    const Bytes boot = tolvane::testing::PatternPayload(121, 1);
    const Bytes program = tolvane::testing::PatternPayload(250, 2);
    const Bytes flash3 = tolvane::testing::PatternPayload(61, 3);
    catalog.Write("new.bos", tolvane::testing::BootloaderImage(boot, 260));
    // The extension is in capitals, and the versions expected below show that it is matched all
    // the same.
    catalog.Write("new.NOS", tolvane::testing::ProgramImage(program, {140, 141, 142}));
    catalog.Write("new.fia", tolvane::testing::FlashImage(flash3, 333));
    // Both flash images hold the same payload and only the file name can tell their modules apart;
    // 999 must not reach module 3.
    catalog.Write("other.fls", tolvane::testing::FlashImage(flash3, 999));  // same payload, other module

    VirtualTester tester;
    tester.SetCatalogFolder(catalog.Path().string());
    Transfer(tester, command::BootloaderBegin, {}, command::BootloaderData, command::BootloaderEnd, boot);
    Transfer(tester, command::ProgramBegin, {}, command::ProgramData, command::ProgramEnd, program);
    Transfer(tester, command::SelectFlashModule, {3}, command::FlashData, command::FlashEnd, flash3);

    EXPECT_EQ(tester.Received(Target::Bootloader), boot);
    EXPECT_EQ(tester.Received(Target::Program), program);
    EXPECT_EQ(tester.Received(Target::Flash, 3), flash3);
    EXPECT_TRUE(tester.Received(Target::Flash, 0).empty());
    EXPECT_EQ(tester.CompletedTransfers(Target::Flash), 1u);

    EXPECT_EQ(tester.identity().bootloaderVersion, 260u);
    EXPECT_EQ(tester.identity().programModules[0], 140u);
    EXPECT_EQ(tester.identity().programModules[2], 142u);
    // The image lists three versions, so the fourth module keeps the 100 it started with.
    EXPECT_EQ(tester.identity().programModules[3], 100u);
    EXPECT_EQ(tester.identity().flashModules[3], 333u);
    EXPECT_EQ(tester.identity().flashModules[0], 100u);
    EXPECT_EQ(tester.BadChecksums(), 0u);
}

TEST(VirtualTesterTransfer, NoMatchingOrIntactFileLeavesTheVersion)
{
    tolvane::testing::TempFolder catalog;
    const Bytes payload = tolvane::testing::PatternPayload(100, 4);
    // The right payload in a damaged file, then an intact file with another payload. The versions
    // 555 and 556 would tell which was wrongly taken.
    catalog.Write("damaged.fls", tolvane::testing::WithBadChecksum(tolvane::testing::FlashImage(payload, 555)));
    catalog.Write("other.fls", tolvane::testing::FlashImage(tolvane::testing::PatternPayload(100, 5), 556));

    VirtualTester tester;
    tester.SetCatalogFolder(catalog.Path().string());
    Transfer(tester, command::SelectFlashModule, {0}, command::FlashData, command::FlashEnd, payload);
    EXPECT_EQ(tester.identity().flashModules[0], 100u);
    // A transfer cut short carries another payload: no match either.
    Transfer(tester, command::SelectFlashModule, {0}, command::FlashData, command::FlashEnd,
             tolvane::testing::PatternPayload(99, 5));
    EXPECT_EQ(tester.identity().flashModules[0], 100u);
}

TEST(VirtualTesterTransfer, PresetVersionsInstallOnceWithoutACatalog)
{
    VirtualTester tester;
    // The last argument is the flash module; a program list gives one version for each module from
    // 0 on, so module 1 gets 151.
    tester.SetInstallVersions(Target::Flash, {321}, 12);
    tester.SetInstallVersions(Target::Program, {150, 151});
    // Any payload will do here, since the versions come from the preset and not from a matching
    // file.
    Transfer(tester, command::SelectFlashModule, {12}, command::FlashData, command::FlashEnd, Bytes(5, 1));
    Transfer(tester, command::ProgramBegin, {}, command::ProgramData, command::ProgramEnd, Bytes(5, 1));
    EXPECT_EQ(tester.identity().flashModules[12], 321u);
    EXPECT_EQ(tester.identity().programModules[1], 151u);

    // Moves the version away from 321, so a second installation of the preset could be seen.
    tester.identity().flashModules[12] = 1;
    Transfer(tester, command::SelectFlashModule, {12}, command::FlashData, command::FlashEnd, Bytes(5, 1));
    EXPECT_EQ(tester.identity().flashModules[12], 1u);  // used up
}

// --- restarts and presence ---

TEST(VirtualTesterRestart, NewHardwareLeavesAfterABootloaderTransferOldOnRestartDevice)
{
    VirtualTester newer({.hwRevision = 6});
    newer.SetRestartAbsence(2);
    Transfer(newer, command::BootloaderBegin, {}, command::BootloaderData, command::BootloaderEnd, Bytes(3, 1));
    // The transfer alone makes this one restart; no RestartDevice is sent.
    EXPECT_FALSE(newer.Present());
    // Each discovery uses up one absence: with 2 set, two miss the tester and the third finds it.
    EXPECT_FALSE(newer.OnDiscovery());
    EXPECT_FALSE(newer.OnDiscovery());
    EXPECT_TRUE(newer.OnDiscovery());
    EXPECT_TRUE(newer.Present());

    VirtualTester older({.hwRevision = 4});
    older.SetRestartAbsence(1);
    Transfer(older, command::BootloaderBegin, {}, command::BootloaderData, command::BootloaderEnd, Bytes(3, 1));
    // Still there after the same transfer, so this discovery uses up none of the absence.
    EXPECT_TRUE(older.OnDiscovery());
    // The restart request is answered before the tester goes, or Ask would fail.
    Ask(older, command::RestartDevice);
    EXPECT_EQ(older.Restarts(), 1u);
    EXPECT_FALSE(older.Handle(TesterRequest(command::ReadHwRevision)).has_value());  // off the bus: no answer
    EXPECT_FALSE(older.OnDiscovery());
    EXPECT_TRUE(older.OnDiscovery());
}

// --- faults ---

TEST(VirtualTesterFaults, StrikeTheChosenOccurrenceOnlyAndLeaveTheCommandUndone)
{
    VirtualTester tester;
    tester.SetLog(Bytes(10, 1));
    Ask(tester, command::ClearLog);  // counts before the injection do not matter
    tester.SetLog(Bytes(10, 1));
    tester.InjectFault(command::ClearLog, 2, Fault::NoReply);
    tester.InjectFault(command::ReadHwRevision, 1, Fault::WrongEcho);

    EXPECT_NE(Ask(tester, command::ReadHwRevision)[kReplyEchoByte], command::ReadHwRevision);
    EXPECT_EQ(Ask(tester, command::ReadHwRevision)[kReplyEchoByte], command::ReadHwRevision);
    Ask(tester, command::ClearLog);  // the first one after the injection works
    // Filled again, because an empty log could not show whether the next clear was carried out.
    tester.SetLog(Bytes(10, 1));
    EXPECT_FALSE(tester.Handle(TesterRequest(command::ClearLog)).has_value());
    EXPECT_EQ(tester.Log().size(), 10u);  // swallowed, not carried out
    Ask(tester, command::ClearLog);
    EXPECT_TRUE(tester.Log().empty());
}

TEST(VirtualTesterFaults, UnplugLastsUntilReplugAndOversizedChunkCountsAbove62)
{
    VirtualTester tester;
    tester.SetLog(Bytes(100, 1));
    tester.InjectFault(command::ReadLogChunk, 1, Fault::OversizedChunk);
    EXPECT_GT(Ask(tester, command::ReadLogChunk)[kReplyCountByte], kReplyMaxData);

    tester.InjectFault(command::ReadSerialNumber, 1, Fault::Unplug);
    EXPECT_FALSE(tester.Handle(TesterRequest(command::ReadSerialNumber)).has_value());
    // Unlike a restart, this absence does not run out with discoveries; it takes the Replug below.
    EXPECT_FALSE(tester.OnDiscovery());
    EXPECT_FALSE(tester.OnDiscovery());
    tester.Replug();
    EXPECT_TRUE(tester.OnDiscovery());
    Ask(tester, command::ReadSerialNumber);
}

TEST(VirtualTesterFaults, LateReplyIsCarriedOutAndMarked)
{
    VirtualTester tester;
    tester.SetLog(Bytes(10, 1));
    tester.InjectFault(command::ClearLog, 1, Fault::LateReply);
    // Respond gives the marks along with the reply, which Handle's plain reply does not carry.
    const VirtualTester::Answer answer = tester.Respond(TesterRequest(command::ClearLog));
    EXPECT_TRUE(answer.late);
    ASSERT_TRUE(answer.reply.has_value());
    // Carried out, in contrast to NoReply, which leaves the log as it was.
    EXPECT_TRUE(tester.Log().empty());
}

// --- its own checks and records ---

TEST(VirtualTesterRecords, CountsBadChecksumsAndKeepsTheTranscriptWhenAsked)
{
    VirtualTester tester;
    Frame bad = TesterRequest(command::ReadHwRevision);
    // Flipping one bit is enough to make the checksum wrong whatever its value.
    bad[kFrameChecksumByte] ^= 1;
    // A wrong checksum is counted but does not keep the tester from answering.
    EXPECT_TRUE(tester.Handle(bad).has_value());
    EXPECT_EQ(tester.BadChecksums(), 1u);
    Ask(tester, command::ReadSerialNumber);
    EXPECT_EQ(tester.BadChecksums(), 1u);
    EXPECT_EQ(tester.CommandCodes(), (std::vector<std::uint8_t>{command::ReadHwRevision, command::ReadSerialNumber}));
    EXPECT_EQ(tester.Transcript()[1].reply->at(kReplyEchoByte), command::ReadSerialNumber);

    tester.RecordTranscript(false);
    Ask(tester, command::ReadSerialNumber);
    // The transcript stays at two exchanges, while the count of a command goes on without it.
    EXPECT_EQ(tester.Transcript().size(), 2u);
    EXPECT_EQ(tester.CommandCount(command::ReadSerialNumber), 2u);
}

// --- the in-process bus ---

TEST(InProcessHid, ListsOnlyPresentTestersForTheTesterIdsAndAsksEachOncePerEnumeration)
{
    VirtualTester first;
    VirtualTester second;
    first.SetRestartAbsence(1);
    InProcessHid bus;
    bus.Attach(first);
    bus.Attach(second);
    EXPECT_TRUE(bus.Enumerate(0xEB03, 0x0361).empty());
    EXPECT_EQ(bus.Enumerate(0xEB03, 0x0360).size(), 2u);

    Ask(first, command::RestartDevice);
    const auto listed = bus.Enumerate(0xEB03, 0x0360);  // first misses this one poll
    ASSERT_EQ(listed.size(), 1u);
    int error = 0;
    // The listed path must lead to the second tester, which its open count proves; the connection
    // closes at the end of this line.
    EXPECT_NE(bus.Open(listed[0].path, &error), nullptr);
    EXPECT_EQ(bus.TimesOpened(second), 1u);
    // The first tester is back after a single missed poll, which fits an absence of 1 asked once
    // per enumeration; asked twice, it would already have been listed above.
    EXPECT_EQ(bus.Enumerate(0xEB03, 0x0360).size(), 2u);

    EXPECT_EQ(bus.Open("inprocess:9", &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

} // namespace
} // namespace tolvane::tester
