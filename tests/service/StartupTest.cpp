#include "service/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "service/ProgramFolder.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane {
namespace {

class NoHid : public HidBackend {
public:
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t, std::uint16_t) override { return {}; }
    std::unique_ptr<HidConnection> Open(const std::string&, int*) override { return nullptr; }
};

class StartupTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseImageBuffers(images); }

    FirmwareImages images;
    RunContext run_;  // the product's values but for the allocation failures a test puts in
    std::vector<std::string> messages_;
    StartupMessage show_ = [this](const std::string& text) { messages_.push_back(text); };
};

TEST_F(StartupTest, AllocatesTheFifteenBuffersInSlotOrder)
{
    std::vector<std::string> order;
    run_.allocationFails = [&](std::string_view name) {
        order.emplace_back(name);
        return false;
    };

    ASSERT_TRUE(AllocateImageBuffers(images, show_, run_));
    EXPECT_TRUE(messages_.empty());
    const std::vector<std::string> expected = {
        "BootloaderBuffer", "ProgramBuffer",  "flsFlashBuffer", "bmwFlashBuffer", "bdsFlashBuffer",
        "fiaFlashBuffer",   "blrFlashBuffer", "muxFlashBuffer", "oplFlashBuffer", "mrsFlashBuffer",
        "bmrFlashBuffer",   "umrFlashBuffer", "renFlashBuffer", "prsFlashBuffer", "frdFlashBuffer"};
    EXPECT_EQ(order, expected);

    std::uint64_t total = 0;
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        const ImageSlot& s = images.Slots[slot];
        ASSERT_NE(s.buffer, nullptr) << slot;
        // The whole capacity is usable (AddressSanitizer checks the ends).
        s.buffer[0] = 1;
        s.buffer[s.capacity - 1] = 1;
        EXPECT_EQ(s.ImageTag, 0u);
        EXPECT_EQ(s.payloadLength, 0u);
        total += s.capacity;
    }
    EXPECT_EQ(images.Slots[6].capacity, 16384u);
    EXPECT_EQ(images.Slots[7].capacity, 16384u);
    EXPECT_EQ(total, 111156768u);

    ReleaseImageBuffers(images);
    for (const ImageSlot& s : images.Slots) {
        EXPECT_EQ(s.buffer, nullptr);
    }
}

TEST_F(StartupTest, AFailedAllocationShowsItsMessageAndReleasesTheEarlierBuffers)
{
    struct Case {
        std::size_t failingSlot;
        const char* message;
    };
    const Case cases[] = {
        {0, "Don't enough memory(BootloaderBuffer == NULL)"},
        {8, "Don't enough memory(oplFlashBuffer == NULL)"},
        {14, "Don't enough memory(frdFlashBuffer == NULL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages_.clear();
        std::size_t asked = 0;
        std::size_t heldWhenFailing = 0;
        run_.allocationFails = [&](std::string_view name) {
            if (name != kImageSlotTable[c.failingSlot].bufferName) {
                ++asked;
                return false;
            }
            for (const ImageSlot& s : images.Slots) {
                heldWhenFailing += s.buffer != nullptr ? 1 : 0;
            }
            return true;
        };

        EXPECT_FALSE(AllocateImageBuffers(images, show_, run_));
        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
        EXPECT_EQ(asked, c.failingSlot) << "no later buffer is allocated";
        EXPECT_EQ(heldWhenFailing, c.failingSlot);
        // Released (a leak would also show under LeakSanitizer).
        for (const ImageSlot& s : images.Slots) {
            EXPECT_EQ(s.buffer, nullptr);
        }
        ReleaseImageBuffers(images);  // what start-up does next: harmless
    }
}

// Reserved image memory must not count as resident until a file is loaded.
TEST_F(StartupTest, ReservedBuffersStayOutOfTheResidentSet)
{
    auto residentBytes = [] {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t size = 0;
        std::uint64_t resident = 0;
        statm >> size >> resident;
        return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    };
    const std::uint64_t before = residentBytes();
    ASSERT_TRUE(AllocateImageBuffers(images, show_, run_));
    const std::uint64_t after = residentBytes();
    EXPECT_LT(after - std::min(after, before), kTotalImageCapacity / 8);
}

TEST_F(StartupTest, TesterSession)
{
    NoHid backend;
    SharedByte running;
    std::unique_ptr<TesterSession> session = CreateSession(backend, show_, run_, running);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Device().Limits().replyMs, kReplyTimeoutMs);
    EXPECT_EQ(session->Device().Limits().flashEndMs, kFlashEndTimeoutMs);

    // The run's reply limits go to the device.
    run_.replyLimits = {20, 30};
    session = CreateSession(backend, show_, run_, running);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Device().Limits().replyMs, 20);
    EXPECT_EQ(session->Device().Limits().flashEndMs, 30);

    run_.allocationFails = [](std::string_view name) { return name == "pdevice"; };
    EXPECT_EQ(CreateSession(backend, show_, run_, running), nullptr);
    EXPECT_EQ(messages_, std::vector<std::string>{"Don't enough memory(pdevice == NULL)"});
}

TEST(ProgramFolder, FolderOfTheExecutablePath)
{
    const std::string longFolder = "/" + std::string(1021, 'a') + "/";  // 1023 characters
    const std::string cutFolder = "/dir/" + std::string(1030, 'b') + "/";
    struct Case {
        const char* name;
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {"ordinary", "/opt/tolvane/bin/tolvane", "/opt/tolvane/bin/"},
        {"in the root folder", "/tolvane", "/"},
        {"no separator", "tolvane", ""},
        {"empty", "", ""},
        {"folder of exactly 1023 characters", longFolder + "tolvane", longFolder},
        // Cut to 1023 characters first; the last separator left is the folder's end.
        {"longer than the buffer", cutFolder + "tolvane", "/dir/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgramFolderOf(c.path), c.folder);
    }
}

TEST(ProgramFolder, FilledFromTheRunningExecutable)
{
    const std::string expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(OwnProgramFolder(), expected);
}

} // namespace
} // namespace tolvane
