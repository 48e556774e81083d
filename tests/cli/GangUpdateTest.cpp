// update --all on several virtual testers of one in-process bus, one thread
// per tester, every pass sending from one shared scan: each tester gets the
// image bytes whole, a fault on one leaves the others' passes alone, and a
// stop while every pass is mid-transfer stops each after its chunk. These
// tests run under ThreadSanitizer: the shared images, the shared output and
// the history are what they watch for races.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "device/Commands.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/InProcessBench.h"
#include "tests/support/StopAtRequest.h"
#include "tests/support/WrappedHid.h"

namespace tolvane::cli {
namespace {

using testing::StopAtRequest;

// Something that is bound to happen (never a measure of how long it takes).
constexpr std::chrono::seconds kEventDeadline{60};
constexpr unsigned kTesters = 3;
constexpr std::size_t kCodeAt = 2;  // report ID, count, code

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Holds each tester's first FlashData until every tester has sent its own,
// then asks the run to stop (as the signal handler does) and lets them all go:
// the stop comes while every pass is inside its transfer.
class StopWhenAllAreSending : public testing::WrappedHid {
public:
    StopWhenAllAreSending(HidBackend& inner, unsigned testers, std::atomic<int>& signal, SharedByte& keepRunning)
        : WrappedHid(inner), testers_(testers), signal_(signal), keepRunning_(keepRunning)
    {
    }
    bool Fired() const
    {
        const std::lock_guard lock(m_Mutex);
        return fired_;
    }

private:
    class Connection : public testing::PassedConnection {
    public:
        Connection(std::unique_ptr<HidConnection> inner, StopWhenAllAreSending& owner)
            : PassedConnection(std::move(inner)), owner_(owner)
        {
        }
        int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
        {
            if (!arrived_ && length > kCodeAt && report[kCodeAt] == command::FlashData) {
                arrived_ = true;
                owner_.Arrive();
            }
            return PassedConnection::Write(report, length, timeoutMs);
        }

    private:
        StopWhenAllAreSending& owner_;
        bool arrived_ = false;  // one thread uses a connection
    };

    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override
    {
        return std::make_unique<Connection>(std::move(opened), *this);
    }

    void Arrive()
    {
        std::unique_lock lock(m_Mutex);
        if (++arrived_ == testers_) {
            fired_ = true;
            signal_ = SIGINT;
            keepRunning_.Clear();
            allThere_.notify_all();
            return;
        }
        allThere_.wait_for(lock, kEventDeadline, [this] { return fired_; });
    }

    const unsigned testers_;
    std::atomic<int>& signal_;
    SharedByte& keepRunning_;
    mutable std::mutex m_Mutex;  // guards arrived_ and fired_
    std::condition_variable allThere_;
    unsigned arrived_ = 0;
    bool fired_ = false;
};

class GangUpdate : public ::testing::Test, protected testing::InProcessBench {
protected:
    GangUpdate() : InProcessBench(kTesters) {}

    int Run(std::vector<std::string> arguments)
    {
        CliSystem system = System(*backend);
        system.out = [this](std::string_view text) { out += text; };  // the run keeps the writes apart
        system.err = [this](std::string_view text) {
            err += text;
            if (onErr) {
                onErr(text);
            }
        };
        system.stopSignal = [this] { return signal.load(); };
        return RunCli(arguments, system);
    }

    HidBackend* backend = &hid;
    std::atomic<int> signal{0};
    std::string out;
    std::string err;
    std::function<void(std::string_view)> onErr;  // sees each write to standard error
};

TEST_F(GangUpdate, EveryTesterGetsTheImagesWholeAndAFaultStaysWithItsTester)
{
    testers[1]->InjectFault(command::FlashData, 5, tester::Fault::NoReply);

    EXPECT_EQ(Run({"--folder", folder.Path().string(), "update", "--all"}), kExitFailed) << err;
    for (unsigned i = 0; i < kTesters; ++i) {
        SCOPED_TRACE(i);
        const std::string serial = std::to_string(4711 + i);
        if (i == 1) {
            EXPECT_EQ(testers[i]->CommandCount(command::FlashEnd), 0u);
            EXPECT_TRUE(Contains(err, serial + ": tolvane-cli: update failed: FlashData for flash.fls got no reply"))
                << err;
            EXPECT_TRUE(Contains(out, "  " + serial + "  failed at FlashData for flash.fls: no reply in time\n"))
                << out;
            continue;
        }
        EXPECT_EQ(testers[i]->Received(tester::Target::Flash, 0), fls);
        EXPECT_EQ(testers[i]->Received(tester::Target::Flash, 1), bmw);
        EXPECT_TRUE(Contains(out, serial + ": flash.bmw: sent; tester now 1.01, was 1.00\n")) << out;
        EXPECT_TRUE(Contains(out, "  " + serial + "  updated: flash.fls, flash.bmw\n")) << out;
    }
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), kTesters);
    for (const HistoryRecord& record : records) {
        EXPECT_EQ(record.outcome, record.serial == 4712 ? "failed" : "done") << *record.serial;
    }

    // Up to date now but for the failed one: only it is sent anything.
    out.clear();
    EXPECT_EQ(Run({"--folder", folder.Path().string(), "--json", "update", "--all"}), kExitDone) << err;
    EXPECT_TRUE(Contains(err, "  4711  nothing due\n  4712  updated: flash.fls, flash.bmw\n  4713  nothing due\n"))
        << err;
    EXPECT_TRUE(Contains(out, R"({"format_version":1,"event":"result",)")) << out;
    EXPECT_EQ(testers[1]->Received(tester::Target::Flash, 1), bmw);
}

TEST_F(GangUpdate, AStopWhileEveryPassSendsStopsEachAfterItsChunk)
{
    StopWhenAllAreSending stopping(hid, kTesters, signal, keepRunning);
    backend = &stopping;
    EXPECT_EQ(Run({"--folder", folder.Path().string(), "update", "--all"}), 128 + SIGINT) << err;
    EXPECT_TRUE(stopping.Fired());
    for (unsigned i = 0; i < kTesters; ++i) {
        EXPECT_EQ(testers[i]->CommandCount(command::FlashEnd), 0u) << i;
        EXPECT_TRUE(Contains(err, std::to_string(4711 + i) + ": tolvane-cli: update interrupted")) << err;
    }
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), kTesters);
    for (const HistoryRecord& record : records) {
        EXPECT_EQ(record.outcome, "stopped");
    }
}

// A stop while the testers are asked their serial numbers for the first
// selector: the later selectors are not looked up by a listing of their own
// as though nothing had happened, and no tester is updated.
TEST_F(GangUpdate, AStopWhileTheSelectorsAreLookedUpEndsTheRun)
{
    StopAtRequest stopping(hid, command::ReadSerialNumber, signal, keepRunning);
    backend = &stopping;
    EXPECT_EQ(Run({"--folder", folder.Path().string(), "--tester", "4711", "--tester", "4713", "update"}),
              128 + SIGINT)
        << err;
    EXPECT_TRUE(stopping.Fired());
    EXPECT_TRUE(Contains(err, "tolvane-cli: interrupted\n")) << err;
    for (unsigned i = 0; i < kTesters; ++i) {
        EXPECT_EQ(testers[i]->CommandCount(command::FlashData), 0u) << i;
    }
    EXPECT_TRUE(Records().empty());
}

// A stop before the passes begin (here while the testers are read for the
// first time) begins none of them: no tester is asked to select a module or sent a
// chunk after the run was asked to stop, and each says it was interrupted.
TEST_F(GangUpdate, AStopBeforeThePassesBeginStartsNone)
{
    StopAtRequest stopping(hid, command::ReadFlashVersions, signal, keepRunning);
    backend = &stopping;
    EXPECT_EQ(Run({"--folder", folder.Path().string(), "update", "--all"}), 128 + SIGINT) << err;
    EXPECT_TRUE(stopping.Fired());
    for (unsigned i = 0; i < kTesters; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(testers[i]->CommandCount(command::SelectFlashModule), 0u);
        EXPECT_EQ(testers[i]->CommandCount(command::FlashData), 0u);
        EXPECT_TRUE(Contains(err, std::to_string(4711 + i) + ": tolvane-cli: interrupted\n")) << err;
        EXPECT_TRUE(Contains(out, "  " + std::to_string(4711 + i) + "  stopped: ")) << out;
    }
    EXPECT_TRUE(Records().empty());
}

// The same for a stop while the folder is scanned, after every tester was
// found ready (the scan of large images takes a while): no pass begins.
TEST_F(GangUpdate, AStopWhileTheFolderIsScannedStartsNoPass)
{
    onErr = [this](std::string_view text) {
        if (text.find("step: scanning the firmware folder") != std::string_view::npos) {
            signal = SIGTERM;
            keepRunning.Clear();
        }
    };
    EXPECT_EQ(Run({"-v", "--folder", folder.Path().string(), "update", "--all"}), 128 + SIGTERM) << err;
    for (unsigned i = 0; i < kTesters; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(testers[i]->CommandCount(command::SelectFlashModule), 0u);
        EXPECT_EQ(testers[i]->CommandCount(command::FlashData), 0u);
        EXPECT_TRUE(Contains(err, std::to_string(4711 + i) + ": tolvane-cli: interrupted\n")) << err;
    }
    EXPECT_TRUE(Records().empty());
}

// A stop that comes once every tester has had its last module (with the last
// end command of all) stops no pass: the run ends as its passes did, as the
// update of one tester does, and the records say so.
TEST_F(GangUpdate, AStopAfterEveryPassHasEndedKeepsTheirStatus)
{
    constexpr unsigned kModulesEach = 2;
    StopAtRequest stopping(hid, command::FlashEnd, signal, keepRunning, kTesters * kModulesEach);
    backend = &stopping;
    const int status = Run({"--folder", folder.Path().string(), "update", "--all"});
    EXPECT_TRUE(stopping.Fired());
    EXPECT_EQ(status, kExitDone) << err;
    for (unsigned i = 0; i < kTesters; ++i) {
        EXPECT_EQ(testers[i]->Received(tester::Target::Flash, 1), bmw) << i;
    }
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), kTesters);
    for (const HistoryRecord& record : records) {
        EXPECT_EQ(record.outcome, "done") << *record.serial;
    }
}

} // namespace
} // namespace tolvane::cli
