// update --all --watch on virtual testers of one in-process bus: each tester
// served once per arrival, one plugged in later too, a failed one not again
// while it stays attached, and a stop in the middle of a pass that leaves a
// stopped record. These tests run under ThreadSanitizer: the station's book,
// its lanes, the shared images, the output and the history are what they
// watch for races.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <future>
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

namespace tolvane::cli {
namespace {

// Something that is bound to happen (never a measure of how long it takes).
constexpr std::chrono::seconds kEventDeadline{60};
constexpr unsigned kTesters = 3;

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class UpdateStation : public ::testing::Test, protected testing::InProcessBench {
protected:
    UpdateStation() : InProcessBench(kTesters) {}
    void SetUp() override { testers[2]->Unplug(); }  // plugged in later
    void TearDown() override
    {
        Stop(SIGINT);
        if (station.valid()) {
            station.wait();
        }
    }

    // The station in the background until Stop.
    void Start()
    {
        system = System(*backend);
        system.out = [this](std::string_view text) { Keep(out, text); };
        system.err = [this](std::string_view text) { Keep(err, text); };
        system.stopSignal = [this] { return signal.load(); };
        // A look at the bus a millisecond apart, so the run's threads get their turns.
        system.run.pacer = [](Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        station = std::async(std::launch::async, [this] {
            return RunCli({"--folder", folder.Path().string(), "update", "--all", "--watch"}, system);
        });
    }
    // As the signal handler does.
    void Stop(int number)
    {
        if (signal.exchange(number) == 0) {
            keepRunning.Clear();
        }
    }
    int Status()
    {
        EXPECT_EQ(station.wait_for(kEventDeadline), std::future_status::ready);
        return station.get();
    }

    void Keep(std::string& into, std::string_view text)
    {
        const std::lock_guard lock(m_Mutex);
        into += text;
        written_.notify_all();
    }
    // Waits until standard output holds part `times` times.
    bool OutHolds(const std::string& part, std::size_t times = 1)
    {
        std::unique_lock lock(m_Mutex);
        return written_.wait_for(lock, kEventDeadline, [&] { return Count(out, part) >= times; });
    }
    std::string Out()
    {
        const std::lock_guard lock(m_Mutex);
        return out;
    }
    std::string Err()
    {
        const std::lock_guard lock(m_Mutex);
        return err;
    }

    HidBackend* backend = &hid;
    CliSystem system;
    std::atomic<int> signal{0};
    std::future<int> station;

private:
    std::mutex m_Mutex;  // guards out and err, written by the station's threads
    std::condition_variable written_;
    std::string out;
    std::string err;
};

TEST_F(UpdateStation, ServesEveryArrivalOnceAndAFailedTesterNotAgainWhileAttached)
{
    testers[1]->InjectFault(command::FlashData, 5, tester::Fault::NoReply);
    Start();
    ASSERT_TRUE(OutHolds("result   4711  updated: flash.fls, flash.bmw\n")) << Out() << Err();
    ASSERT_TRUE(OutHolds("result   4712  failed at FlashData for flash.fls: no reply in time\n")) << Out() << Err();
    EXPECT_EQ(Count(Out(), "added    "), 2u) << Out();

    Plug(2, true);
    ASSERT_TRUE(OutHolds("result   4713  updated: flash.fls, flash.bmw\n")) << Out() << Err();
    // The first pulled and plugged in anew: served again (nothing due); the
    // failed one, attached all along, is not tried again meanwhile.
    const unsigned failedChunks = Sent(1, command::FlashData);
    Plug(0, false);
    ASSERT_TRUE(OutHolds("removed  4711")) << Out();
    Plug(0, true);
    ASSERT_TRUE(OutHolds("result   4711  nothing due\n")) << Out() << Err();
    EXPECT_EQ(Sent(1, command::FlashData), failedChunks);
    EXPECT_EQ(Count(Out(), "result   4712"), 1u) << Out();

    Stop(SIGINT);
    EXPECT_EQ(Status(), kExitFailed) << "one pass failed; the stop cut none";
    EXPECT_EQ(Count(Out(), "\n  47"), 4u) << "a summary line per pass\n" << Out();
    EXPECT_EQ(testers[0]->Received(tester::Target::Flash, 1), bmw);
    EXPECT_EQ(testers[2]->Received(tester::Target::Flash, 1), bmw);
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), 3u) << "one record per pass that sent something";
    for (const HistoryRecord& record : records) {
        EXPECT_EQ(record.outcome, record.serial == 4712 ? "failed" : "done") << *record.serial;
    }
}

TEST_F(UpdateStation, AStopInTheMiddleOfAPassEndsItAfterItsChunkWithAStoppedRecord)
{
    testers[1]->Unplug();
    // Inside flash.bmw, the second module: flash.fls has had its end command.
    constexpr unsigned kChunkInBmw = 40;
    testing::StopAtRequest stopping(hid, command::FlashData, signal, keepRunning, kChunkInBmw);
    backend = &stopping;
    Start();
    EXPECT_EQ(Status(), 128 + SIGINT) << Out() << Err();
    EXPECT_TRUE(stopping.Fired());
    EXPECT_EQ(Sent(0, command::FlashEnd), 1u) << "no end command for the module it was cut in";
    EXPECT_LE(Sent(0, command::FlashData), kChunkInBmw + 1) << "one chunk at most after the stop";
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "stopped");
    EXPECT_EQ(Count(Out(), "\n  4711  stopped: "), 1u) << "its summary line" << Out();
}

} // namespace
} // namespace tolvane::cli
