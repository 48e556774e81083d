// One tester's lane as any front end runs it: the judgement of its tester
// with the record a tester that is unfit leaves, and the front end's say over
// the pass: a refused pass sends nothing and leaves its refusal in the
// history, and a verdict the front end makes stricter after the pass is the
// one the history keeps.

#include "service/TesterLane.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "firmware/FolderScan.h"
#include "service/Startup.h"
#include "status/TesterListing.h"
#include "tests/support/InProcessTesters.h"
#include "tests/support/QuietSink.h"

namespace tolvane {
namespace {

constexpr const char* kHint = "install the udev rule";

class Front : public LaneFront {
public:
    explicit Front(RunContext& run) : sink(run) {}

    JobSink& Sink() override { return sink; }
    void StartupMessage(const std::string& text) override { said.push_back(text); }
    void Judged(TesterLane&) override {}
    std::optional<UnsentLane> PassBegins(TesterLane&) override { return refusal; }
    void PassEnded(TesterLane& lane) override
    {
        if (stricter) {
            lane.record.outcome = "failed";
            lane.record.step = "unplug prompt";
        }
    }
    void Recorded(const TesterLane& lane, const std::vector<std::string>& problems) override
    {
        recorded.push_back(lane.record);
        said.insert(said.end(), problems.begin(), problems.end());
    }
    void ScanBegins(const std::string&) override {}
    void ScanEnded(const std::string&, std::uint8_t) override {}

    testing::QuietSink sink;
    std::optional<UnsentLane> refusal;
    bool stricter = false;
    std::vector<HistoryRecord> recorded;
    std::vector<std::string> said;
};

class TesterLaneTest : public ::testing::Test, protected testing::InProcessTesters {
protected:
    TesterLaneTest() : InProcessTesters(1)
    {
        keepRunning.Raise();
        records.folder = HistoryFolder();
        run.pacer = [](Milliseconds) {};
    }
    void SetUp() override { ASSERT_TRUE(AllocateImageBuffers(images, [](const std::string&) {}, run)); }
    void TearDown() override
    {
        lane.reset();
        ReleaseImageBuffers(images);
    }

    // A lane on the node, started and judged.
    TesterLane& Judged(const std::string& node)
    {
        lane.emplace(keepRunning);
        lane->choice = TesterChoice{node, std::nullopt};
        lane->run = run;
        lane->request.choices.autoMode = true;
        lane->request.firmwareFolder = folder.Path().string();
        EXPECT_TRUE(StartLane(*lane, hid, front));
        JudgeLane(*lane, kHint);
        return *lane;
    }
    TesterLane& Passed()
    {
        TesterLane& passed = Judged(TesterInterfaces(hid).at(0).path);
        EXPECT_TRUE(passed.ready);
        ScanFirmwareFolder(images, passed.service.session->HwRevision.Load(), folder.Path().string(), front.Sink());
        RunLanePass(passed, images, records, front);
        return passed;
    }

    RunContext run;
    FirmwareImages images;
    LaneRecords records;
    Front front{run};
    std::optional<TesterLane> lane;
};

TEST_F(TesterLaneTest, AnUnfitTesterGetsNoPassAndTheRecordSaysWhy)
{
    hid.AttachUnopenable();  // inprocess:1, after the tester
    const struct {
        std::string node;
        Readiness state;
        std::string reason;
    } cases[] = {
        {"inprocess:99", Readiness::NotFound, kLaneNotFound},
        {"inprocess:1", Readiness::PermissionDenied, kHint},
    };
    for (const auto& c : cases) {
        TesterLane& judged = Judged(c.node);
        EXPECT_EQ(judged.readiness.state, c.state) << c.node;
        EXPECT_FALSE(judged.ready) << c.node;
        ASSERT_TRUE(judged.unsent) << c.node;
        EXPECT_EQ(judged.unsent->outcome, "failed") << c.node;
        EXPECT_EQ(judged.unsent->step, kLaneIdentityStep) << c.node;
        EXPECT_EQ(judged.unsent->reason, c.reason) << c.node;
        EXPECT_EQ(LastPassOf(judged)->reason, c.reason) << c.node;
        KeepUnsentLane(judged, records, front);
        KeepUnsentLane(judged, records, front);  // kept once
        EXPECT_EQ(EndOfLane(judged), LaneEnd::Failed) << c.node;
    }
    const std::vector<HistoryRecord> kept = Records();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].reason, kLaneNotFound);
    EXPECT_EQ(kept[1].reason, kHint);
}

TEST_F(TesterLaneTest, APassTheFrontRefusesSendsNothingAndLeavesItsRefusal)
{
    front.refusal = UnsentLane{"refused", "unplug prompt", "no terminal"};
    const TesterLane& passed = Passed();
    EXPECT_FALSE(passed.passRan);
    EXPECT_EQ(testers[0]->CommandCount(command::FlashData), 0u);
    EXPECT_EQ(EndOfLane(passed), LaneEnd::Failed);
    const std::vector<HistoryRecord> kept = Records();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].outcome, "refused");
    EXPECT_EQ(kept[0].reason, "no terminal");
    EXPECT_EQ(kept[0].serial, std::optional<std::int32_t>(kFirstSerial));
}

TEST_F(TesterLaneTest, ThePassSendsFromTheSharedImagesAndKeepsTheFrontsStricterVerdict)
{
    front.stricter = true;
    const TesterLane& passed = Passed();
    EXPECT_TRUE(passed.passRan);
    EXPECT_EQ(testers[0]->Received(tester::Target::Flash, 1), bmw);
    EXPECT_EQ(EndOfLane(passed), LaneEnd::Failed);
    EXPECT_EQ(LastPassOf(passed)->step, "unplug prompt");
    EXPECT_FALSE(LastPassOf(passed)->endedWell);
    const std::vector<HistoryRecord> kept = Records();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].outcome, "failed");
    EXPECT_EQ(kept[0].step, "unplug prompt");
    ASSERT_EQ(front.recorded.size(), 1u);
    EXPECT_EQ(front.recorded[0].outcome, "failed");
}

} // namespace
} // namespace tolvane
