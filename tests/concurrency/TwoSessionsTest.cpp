// Two testers served from one process at once, each through its own tester
// session: an update pass on one while the other's log is downloaded. Both
// jobs end as they would alone, each tester sees only its own requests, and
// the bytes one request leaves in a frame reach only that tester's next
// request. Runs under ThreadSanitizer with the other concurrency tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include "device/Commands.h"
#include "device/TesterSession.h"
#include "firmware/FolderScan.h"
#include "firmware/UpdateEngine.h"
#include "servicelog/LogDownload.h"
#include "status/ConnectionPoll.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/FakePanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

using testing::Bytes;

constexpr std::uint32_t kSlotCapacity = 4096;
constexpr std::size_t kFirstUnwrittenByte = kFramePayloadByte;  // bare commands write only the header and checksum

// One tester on a bus of its own, with the session that serves it.
struct Bench {
    Bench()
    {
        hid.Attach(tester);
        running.Raise();
        panel.Run().pacer = [](Milliseconds) {};
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            buffers[slot].assign(kSlotCapacity, 0);
            images.Slots[slot].buffer = buffers[slot].data();
            images.Slots[slot].capacity = kSlotCapacity;
        }
    }

    tester::VirtualTester tester;
    tester::InProcessHid hid;
    SharedByte running;
    TesterSession session{hid, {}, running};
    testing::FakePanel panel;
    FirmwareImages images;
    std::array<std::vector<std::uint8_t>, kImageSlotCount> buffers;
};

bool Sent(const tester::VirtualTester& tester, std::uint8_t code)
{
    const auto& transcript = tester.Transcript();
    return std::any_of(transcript.begin(), transcript.end(),
                       [code](const auto& exchange) { return exchange.request[kFrameCodeByte] == code; });
}

TEST(TwoSessions, UpdateOnOneAndLogDownloadOnTheOtherShareNoByte)
{
    testing::TempFolder folder;
    Bench updated;
    Bench logged;

    // The updated tester's flash module 0 is older than the folder's image.
    updated.tester.identity().flashModules[0] = 100;
    const Bytes payload = testing::PatternPayload(600, 5);
    testing::WriteFileBytes(folder.Path() / "image.fls", testing::FlashImage(payload, 101));
    UpdateRequest request;
    request.choices.autoMode = true;
    request.firmwareFolder = folder.Path().string();

    const Bytes log = testing::PatternPayload(500, 9);
    logged.tester.SetLog(log);
    const std::string logPath = folder.File("service.log");

    std::latch start(2);
    UpdateOutcome updateOutcome;
    LogJobOutcome logOutcome;
    std::thread updating([&] {
        start.arrive_and_wait();
        PollConnection(updated.session, updated.panel);
        ScanFirmwareFolder(updated.images, updated.session.HwRevision.Load(), request.firmwareFolder, updated.panel);
        updateOutcome = RunUpdatePass(updated.session, updated.images, request, updated.panel);
    });
    std::thread downloading([&] {
        start.arrive_and_wait();
        PollConnection(logged.session, logged.panel);
        logOutcome = LogDownloadJob(logged.session, LogRequest{logPath}, logged.panel);
    });
    updating.join();
    downloading.join();

    // Each job ended as it would alone.
    EXPECT_EQ(updateOutcome.end, UpdateEnd::Done);
    EXPECT_EQ(updateOutcome.flashModulesSent, std::vector<std::uint8_t>{0});
    EXPECT_EQ(updated.tester.Received(tester::Target::Flash, 0), payload);
    EXPECT_EQ(logOutcome.end, LogJobEnd::Done);
    EXPECT_EQ(logOutcome.logBytes, log.size());
    EXPECT_EQ(logged.tester.LogClears(), 1u);
    std::ifstream written(logPath, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), log.size());
    EXPECT_TRUE(std::equal(log.begin(), log.end(), file.begin()));

    // Each tester saw only its own job's requests.
    EXPECT_TRUE(Sent(updated.tester, command::FlashData));
    EXPECT_FALSE(Sent(updated.tester, command::ReadLogChunk));
    EXPECT_FALSE(Sent(updated.tester, command::ClearLog));
    EXPECT_TRUE(Sent(logged.tester, command::ReadLogChunk));
    EXPECT_FALSE(Sent(logged.tester, command::SelectFlashModule));
    EXPECT_FALSE(Sent(logged.tester, command::FlashData));
    EXPECT_EQ(updated.tester.BadChecksums(), 0u);
    EXPECT_EQ(logged.tester.BadChecksums(), 0u);

    // The stale-byte rule per tester: the updated tester's requests after its
    // last data chunk carry that chunk's bytes, and none of them ever reached
    // the other tester, whose requests never held a payload.
    const auto& updates = updated.tester.Transcript();
    const auto lastChunk = std::find_if(updates.rbegin(), updates.rend(), [](const auto& exchange) {
        return exchange.request[kFrameCodeByte] == command::FlashData;
    });
    ASSERT_NE(lastChunk, updates.rend());
    const auto& lastRequest = updates.back().request;
    EXPECT_NE(lastRequest[kFrameCodeByte], command::FlashData);
    EXPECT_TRUE(std::equal(lastRequest.begin() + kFirstUnwrittenByte, lastRequest.begin() + kFrameChecksumByte,
                           lastChunk->request.begin() + kFirstUnwrittenByte));
    for (const auto& exchange : logged.tester.Transcript()) {
        EXPECT_TRUE(std::all_of(exchange.request.begin() + kFirstUnwrittenByte,
                                exchange.request.begin() + kFrameChecksumByte,
                                [](std::uint8_t byte) { return byte == 0; }))
            << "request " << static_cast<int>(exchange.request[kFrameCodeByte]);
    }
}

} // namespace
} // namespace tolvane
