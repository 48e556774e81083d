// The update station as a front end drives it: every arrival told once and
// served once, by a lane of its own, one plugged in later too; a departure
// told once; a failed tester not tried again while it stays attached. (Its
// stop is tested through its command line, cli.UpdateStation.) These tests
// run under ThreadSanitizer: the book, the lanes, the shared scan and the
// front's calls from the lanes' threads are what it watches.

#include "service/UpdateStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/Commands.h"
#include "service/Startup.h"
#include "tests/support/InProcessTesters.h"
#include "tests/support/QuietSink.h"

namespace tolvane {
namespace {

// Something that is bound to happen (never a measure of how long it takes).
constexpr std::chrono::seconds kEventDeadline{60};
constexpr unsigned kTesters = 3;

// What the front end was told, in order: "added KEY", "judged NODE",
// "begins NODE", "result SERIAL END", "removed KEY"; each lane's calls from
// its own thread.
class Front : public StationFront {
public:
    class Lane : public LaneFront {
    public:
        Lane(RunContext& run, Front& owner) : sink(run), owner_(owner) {}
        JobSink& Sink() override { return sink; }
        void StartupMessage(const std::string&) override {}
        void Judged(TesterLane& lane) override { owner_.Tell("judged " + lane.choice.node); }
        std::optional<UnsentLane> PassBegins(TesterLane& lane) override
        {
            owner_.Tell("begins " + lane.choice.node);
            if (owner_.passBegins) {
                owner_.passBegins();
            }
            return std::nullopt;
        }
        void PassEnded(TesterLane&) override {}
        void Recorded(const TesterLane&, const std::vector<std::string>&) override {}
        void ScanBegins(const std::string&) override { owner_.Tell("scan"); }
        void ScanEnded(const std::string&, std::uint8_t) override {}

        testing::QuietSink sink;

    private:
        Front& owner_;
    };

    std::function<void()> passBegins;  // on the lane's thread; set before the station runs

    LaneFront& LaneStarts(StationLane& station) override
    {
        lanes_.push_back(std::make_unique<Lane>(station.lane.run, *this));
        return *lanes_.back();
    }
    void Added(const Arrival& arrival) override { Tell("added " + arrival.key); }
    void Result(const StationLane& station) override
    {
        const char* ends[] = {"done", "failed", "stopped"};
        Tell("result " + std::to_string(station.lane.serial.value_or(0)) + " " +
             ends[static_cast<int>(EndOfLane(station.lane))]);
    }
    void Removed(const Arrival& arrival) override { Tell("removed " + arrival.key); }

    void Tell(const std::string& event)
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
        told_.notify_all();
    }
    // Waits until an event that starts so was told `times` times.
    bool Told(const std::string& start, std::size_t times = 1)
    {
        std::unique_lock lock(mutex_);
        return told_.wait_for(lock, kEventDeadline, [&] { return CountLocked(start) >= times; });
    }
    std::size_t Count(const std::string& start)
    {
        const std::lock_guard lock(mutex_);
        return CountLocked(start);
    }

private:
    std::size_t CountLocked(const std::string& start) const
    {
        return static_cast<std::size_t>(std::count_if(
            events_.begin(), events_.end(), [&start](const std::string& event) { return event.starts_with(start); }));
    }

    std::vector<std::unique_ptr<Lane>> lanes_;  // station's thread only
    std::mutex mutex_;                          // guards events_
    std::condition_variable told_;
    std::vector<std::string> events_;
};

class UpdateStationTest : public ::testing::Test, protected testing::InProcessTesters {
protected:
    UpdateStationTest() : InProcessTesters(kTesters)
    {
        keepRunning.Raise();
        records.folder = HistoryFolder();
        // A look at the bus a millisecond apart, so the lanes' threads get their turns.
        run.pacer = [](Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    }
    void SetUp() override { ASSERT_TRUE(AllocateImageBuffers(images, [](const std::string&) {}, run)); }
    void TearDown() override
    {
        keepRunning.Clear();
        if (thread.joinable()) {
            thread.join();
        }
        station.reset();
        ReleaseImageBuffers(images);
    }

    // The station on the bench, its passes in Auto mode, their records for program.
    void Build(HistoryProgram program)
    {
        UpdateRequest request;
        request.choices.autoMode = true;
        request.firmwareFolder = folder.Path().string();
        station = std::make_unique<UpdateStation>(
            StationSetup{hid, images, folder.Path().string(), request, run, program, "", records, keepRunning},
            front);
    }
    void Start()
    {
        Build(HistoryProgram::CommandLine);
        thread = std::thread([this] { station->Run(); });
    }
    void Stop()
    {
        keepRunning.Clear();
        thread.join();
    }

    RunContext run;
    FirmwareImages images;
    LaneRecords records;
    Front front;
    std::unique_ptr<UpdateStation> station;
    std::thread thread;
};

TEST_F(UpdateStationTest, EveryArrivalIsServedOnceAndEveryEventIsToldOnce)
{
    testers[2]->Unplug();  // plugged in later
    testers[1]->InjectFault(command::FlashData, 5, tester::Fault::NoReply);
    Start();
    ASSERT_TRUE(front.Told("result 4711 done"));
    ASSERT_TRUE(front.Told("result 4712 failed"));
    Plug(2, true);
    ASSERT_TRUE(front.Told("result 4713 done"));
    EXPECT_EQ(front.Count("added "), 3u);
    const unsigned failedChunks = Sent(1, command::FlashData);

    // The first pulled: told once; plugged in anew: a new arrival, served again.
    Plug(0, false);
    ASSERT_TRUE(front.Told("removed "));
    Plug(0, true);
    ASSERT_TRUE(front.Told("result 4711 done", 2));
    Stop();
    EXPECT_EQ(front.Count("removed "), 1u);
    EXPECT_EQ(front.Count("added "), 4u);
    EXPECT_EQ(front.Count("result 4712 failed"), 1u) << "not tried again while attached";
    EXPECT_EQ(Sent(1, command::FlashData), failedChunks);
    EXPECT_EQ(station->Served().size(), 4u);
    EXPECT_EQ(testers[2]->Received(tester::Target::Flash, 1), bmw);
    const std::vector<HistoryRecord> kept = Records();
    ASSERT_EQ(kept.size(), 3u) << "one record per pass that sent something";
    for (const HistoryRecord& record : kept) {
        EXPECT_EQ(record.outcome, record.serial == 4712 ? "failed" : "done") << *record.serial;
    }
}

TEST_F(UpdateStationTest, AllAtOnceServesEveryAttachedTesterAndReturnsWhenTheyHaveEnded)
{
    testers[2]->Unplug();
    Build(HistoryProgram::Window);
    station->ServeAttachedOnce();
    EXPECT_EQ(front.Count("result 4711 done"), 1u);
    EXPECT_EQ(front.Count("result 4712 done"), 1u);
    EXPECT_EQ(front.Count("added "), 0u);
    EXPECT_EQ(testers[1]->Received(tester::Target::Flash, 1), bmw);
    // Pressed again: each tester once more, though served before (nothing due now).
    station->ServeAttachedOnce();
    EXPECT_EQ(front.Count("result 4711 done"), 2u);
    EXPECT_EQ(front.Count("result "), 4u);
    const std::vector<HistoryRecord> kept = Records();
    ASSERT_EQ(kept.size(), 2u) << "nothing due leaves no record";
    EXPECT_EQ(kept[0].program, HistoryProgram::Window);
}

TEST_F(UpdateStationTest, AllAtOnceServesATesterThisProgramHeldForAMoment)
{
    // Held by another device object of this program (the bench's look reading
    // it) as the lanes open the testers.
    std::unique_ptr<HidClaim> held = hid.Claim("inprocess:0").claim;
    ASSERT_TRUE(held);
    Build(HistoryProgram::Window);
    thread = std::thread([this] { station->ServeAttachedOnce(); });
    ASSERT_TRUE(front.Told("judged inprocess:0"));
    held.reset();
    thread.join();
    for (const char* result : {"result 4711 done", "result 4712 done", "result 4713 done"}) {
        EXPECT_EQ(front.Count(result), 1u) << result;
    }
    EXPECT_TRUE(testers[0]->Received(tester::Target::Flash, 1) == bmw) << "the held tester got its flash.bmw";
    EXPECT_EQ(Records().size(), kTesters);
}

TEST_F(UpdateStationTest, NoNewLanesLetsThePassesInFlightFinish)
{
    testers[1]->Unplug();
    testers[2]->Unplug();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    front.passBegins = [&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    };
    Start();
    ASSERT_TRUE(front.Told("begins "));
    station->StartNoNewLanes();
    Plug(1, true);  // arrives after: not served
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    thread.join();  // returns with the stop flag still raised
    EXPECT_EQ(front.Count("result 4711 done"), 1u);
    EXPECT_EQ(front.Count("result 4712"), 0u);
    EXPECT_EQ(Sent(1, command::FlashData), 0u);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records().front().outcome, "done");
}

} // namespace
} // namespace tolvane
