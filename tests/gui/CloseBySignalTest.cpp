// A stop by signal (Ctrl-C in the terminal the window was started from, a
// kill, the end of the session) ends the window like a click on the close box.
// Caught during a log download: the worker stops after the chunk in flight,
// nothing reaches the chosen file, the tester keeps its log, and the process
// ends normally with status 0.
//
// The signal goes to a process of its own: this program started again with
// only the download below, which a parent test drives from outside.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "service/Startup.h"
#include "app/wx/DialogTemplate.h"
#include "device/Commands.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/gui/GuiHarness.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TappedHid.h"

extern char** environ;

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;
using wx::CTolvaneDlg;

// Tells the child where the shared files are; unset, the child test does nothing.
constexpr const char* kFolderVariable = "TOLVANE_CLOSE_BY_SIGNAL_FOLDER";
constexpr const char* kChildFilter = "--gtest_filter=CloseBySignal.DISABLED_LogDownloadInTheChild";
constexpr const char* kLogFileName = "service.log";
constexpr const char* kEarlierBlocks = "earlier blocks";
// The child writes it once a chunk is in flight: the moment to send the signal.
constexpr const char* kInFlightMarker = "chunk-in-flight";
constexpr unsigned kHeldChunk = 3;
constexpr auto kGenerous = 60s;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes TesterLog() { return PatternPayload(2000, 9); }

// The child: the product's jobs on an in-process tester whose third log chunk
// is held on the worker until the close handshake has told the worker to stop.
class CloseBySignal : public GuiTest {};

TEST_F(CloseBySignal, DISABLED_LogDownloadInTheChild)
{
    const char* shared = std::getenv(kFolderVariable);
    if (shared == nullptr) {
        GTEST_SKIP() << "started by CloseBySignal.SigtermDuringALogDownloadEndsLikeTheCloseBox";
    }
    const fs::path folder = shared;
    tester::VirtualTester tester;
    tester::InProcessHid hid;
    hid.Attach(tester);
    TappedHid tap(hid);
    const StartupMessage fail = [](const std::string& text) { ADD_FAILURE() << text; };
    service.session.reset();  // the empty bus's, replaced by the product's start-up on tap
    ASSERT_TRUE(StartRun(service, tap, fail, run));
    tester.SetLog(TesterLog());

    std::atomic<unsigned> chunks{0};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    tap.onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::ReadLogChunk && ++chunks == kHeldChunk) {
            held = true;
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
        }
    };
    wx::DialogSetup setup;
    setup.chooseLogFile = [&](wxWindow&, const std::string&) { return (folder / kLogFileName).string(); };

    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        // Whatever happens here, the held chunk goes on, or the window could not end.
        struct Release {
            std::atomic<bool>& flag;
            ~Release() { flag = true; }
        } const releaseAtEnd{release};

        ASSERT_TRUE(PumpUntil([&] { return dlg.FindWindow(wx::id::ReadLog)->IsEnabled(); }, kGenerous));
        wxCommandEvent click(wxEVT_BUTTON, wx::id::ReadLog);
        click.SetEventObject(dlg.FindWindow(wx::id::ReadLog));
        dlg.FindWindow(wx::id::ReadLog)->GetEventHandler()->ProcessEvent(click);
        ASSERT_TRUE(PumpUntil([&] { return held.load(); }, kGenerous));

        std::ofstream(folder / kInFlightMarker).put('\n');
        ASSERT_TRUE(PumpUntil([&] { return dlg.CloseAsked(); }, kGenerous))
            << "the signal did not become a close request";
        ASSERT_TRUE(PumpUntil([this] { return keepRunning.Load() == 0; }, kGenerous));
        EXPECT_TRUE(dlg.IsModal()) << "the window must wait for the worker";
        release = true;
        EXPECT_TRUE(PumpUntil([&] { return !dlg.IsModal(); }, kGenerous));
    });

    EXPECT_EQ(chunks.load(), kHeldChunk);  // stopped after the chunk in flight
    EXPECT_EQ(tester.LogClears(), 0u);
    EXPECT_EQ(tester.Log(), TesterLog());
    EndRun(service);  // the session before the bus it is on
}

// The parent: starts the child, sends SIGTERM once a chunk is in flight.
TEST_F(CloseBySignal, SigtermDuringALogDownloadEndsLikeTheCloseBox)
{
    const TempFolder folder;
    std::ofstream(folder.Path() / kLogFileName, std::ios::binary) << kEarlierBlocks;

    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = kChildFilter;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv{self.data(), filter.data(), alsoDisabled.data(), nullptr};
    std::vector<std::string> environment{std::string(kFolderVariable) + "=" + folder.Path().string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);

    // Waits for the child to end, at most until the deadline; true when it has.
    int status = 0;
    bool ended = false;
    const auto waitUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        while (!ended && !done() && std::chrono::steady_clock::now() < deadline) {
            ended = waitpid(child, &status, WNOHANG) == child;
            std::this_thread::sleep_for(10ms);
        }
    };
    waitUntil([&] { return fs::exists(folder.Path() / kInFlightMarker); });
    const bool caughtInFlight = !ended && fs::exists(folder.Path() / kInFlightMarker);
    if (caughtInFlight) {
        kill(child, SIGTERM);
    }
    waitUntil([] { return false; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }

    ASSERT_TRUE(caughtInFlight) << "the child never had a chunk in flight";
    ASSERT_TRUE(ended) << "the child did not end";
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed (its output is above)";
    EXPECT_EQ(ReadAll(folder.Path() / kLogFileName), kEarlierBlocks);
}

} // namespace
} // namespace tolvane::testing
