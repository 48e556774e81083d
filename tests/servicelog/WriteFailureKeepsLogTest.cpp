// The tester's log is cleared only once its copy is on disk: a report or a
// .log block that cannot be written completely, or whose fsync fails, is
// reported, leaves no partial copy behind, and the tester keeps its log.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "service/CycleRequests.h"
#include "device/Commands.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ServiceReport.h"
#include "tests/servicelog/ServiceLogJobFixture.h"
#include "tests/support/TempFolder.h"

namespace {
// The error fsync gives while set; 0: the real fsync. A disk whose write-back
// fails cannot be had on demand, so the call itself stands in for it.
std::atomic<int> g_fsyncError{0};
} // namespace

extern "C" int fsync(int fd)
{
    if (const int error = g_fsyncError.load()) {
        errno = error;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSmallDiskSize = "size=64k";
constexpr std::size_t kMoreThanTheSmallDisk = 4 * 60000;

// A file system of 64 KiB, mounted for the test in a mount namespace of the
// test's own, so nothing outside sees it or keeps it. Needs CAP_SYS_ADMIN.
class SmallDisk {
public:
    static std::optional<std::string> Unavailable()
    {
        static const std::optional<std::string> reason = [] () -> std::optional<std::string> {
            if (unshare(CLONE_NEWNS) != 0) {
                return std::string("unshare: ") + std::strerror(errno);
            }
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return std::string("private mounts: ") + std::strerror(errno);
            }
            return std::nullopt;
        }();
        return reason;
    }
    SmallDisk()
    {
        if (!Unavailable()) {
            mounted_ = mount("tolvane-small", folder_.Path().c_str(), "tmpfs", 0, kSmallDiskSize) == 0;
        }
    }
    ~SmallDisk()
    {
        if (mounted_) {
            umount2(folder_.Path().c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const testing::TempFolder& Folder() const { return folder_; }

private:
    testing::TempFolder folder_;
    bool mounted_ = false;
};

// A log of report text records, `size` bytes of text in all.
Bytes ReportLog(std::size_t size)
{
    constexpr std::size_t kBodyPerRecord = 60000;
    constexpr std::uint8_t kHeader = 6;
    Bytes log;
    for (std::size_t left = size; left > 0;) {
        const std::size_t body = std::min(left, kBodyPerRecord);
        const std::size_t length = kHeader + body;
        log.insert(log.end(), {kHeader, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8),
                               4, 7, 0});
        log.insert(log.end(), body, 'r');
        left -= body;
    }
    return log;
}

enum class Copy { Report, LogFile };

class WriteFailureKeepsLogTest : public testing::ServiceLogJobFixture {
protected:
    void SetUp() override
    {
        ServiceLogJobFixture::SetUp();
        program.Write("Template4Druckbericht.txt", "");
    }
    void TearDown() override
    {
        g_fsyncError = 0;
        ServiceLogJobFixture::TearDown();
    }

    // Copies the tester's log into `folder` as a report or a .log file that
    // already holds earlier blocks, and checks that nothing is cleared, no
    // partial copy stays and the technician is told which file failed and
    // the system's reason (`error`).
    void ExpectRefused(Copy copy, const testing::TempFolder& folder, const Bytes& log, int error)
    {
        panel.messages.clear();
        tester.SetLog(log);
        std::string failed;
        LogJobOutcome outcome;
        if (copy == Copy::Report) {
            failed = folder.File("Druckbericht00.txt");
            panel.SetText(&PanelValues::m_FirmwareFolder, folder.Path());
            requests.report.Raise();
            outcome = CycleServiceReport(session, requests, programFolder, panel, panel);
            EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
            EXPECT_TRUE(panel.opened.empty());
        } else {
            failed = folder.File("service.log");
            folder.Write("service.log", "old blocks");
            panel.SetText(&PanelValues::m_LogPath, failed);
            requests.log.Raise();
            outcome = CycleLogDownload(session, requests, panel, panel);
            EXPECT_EQ(folder.Read("service.log"), "old blocks");
        }
        ASSERT_EQ(panel.messages.size(), 1u);
        EXPECT_EQ(panel.messages[0].text, "Can't write file " + failed);
        EXPECT_EQ(outcome.failedStep, LogJobStep::WriteFile);
        EXPECT_EQ(outcome.failedPath, failed);
        EXPECT_EQ(outcome.reason, std::generic_category().message(error));
        EXPECT_EQ(tester.LogClears(), 0u);
        EXPECT_EQ(tester.Log(), log);
    }
};

TEST_F(WriteFailureKeepsLogTest, FullDisk)
{
    if (const auto reason = SmallDisk::Unavailable()) {
        GTEST_SKIP() << "no mount namespace of our own (" << *reason << ")";
    }
    for (const Copy copy : {Copy::Report, Copy::LogFile}) {
        SCOPED_TRACE(copy == Copy::Report ? "report" : ".log");
        const SmallDisk disk;
        ASSERT_TRUE(disk.Mounted());
        ExpectRefused(copy, disk.Folder(), ReportLog(kMoreThanTheSmallDisk), ENOSPC);
    }
}

TEST_F(WriteFailureKeepsLogTest, FailingFsync)
{
    g_fsyncError = EIO;
    for (const Copy copy : {Copy::Report, Copy::LogFile}) {
        SCOPED_TRACE(copy == Copy::Report ? "report" : ".log");
        const testing::TempFolder folder;
        ExpectRefused(copy, folder, ReportLog(100), EIO);
    }
}

} // namespace
} // namespace tolvane
