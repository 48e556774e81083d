// The bench's passes: "Alle aktualisieren" updates every tester with
// something due at once, a failure stays on its own row, and "Automatisch"
// (asked once) serves a tester plugged in later; one history record per pass
// per tester. A close signal while "Automatisch" asks closes the question as
// unanswered and the bench.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "device/Commands.h"
#include "tests/gui/BenchFixture.h"
#include "tests/gui/BoxWatch.h"
#include "tests/gui/EventTexts.h"

namespace tolvane::testing {
namespace {

const std::vector<std::string> kAllDone(4, "Fertig");

TEST_F(BenchTest, UpdateAllUpdatesEveryTesterAtOnce)
{
    // Each tester's first flash chunk waits until every tester has sent its
    // own: passes that ran one after the other would never all get there.
    std::mutex mutex;
    std::condition_variable reached;
    std::set<std::string> sending;
    std::vector<std::string> order;  // "first NODE" and "end NODE", as they were sent
    bus.onRequest = [&](const std::string& node, const tester::Frame& frame) {
        std::unique_lock lock(mutex);
        if (frame[kFrameCodeByte] == command::FlashData && sending.insert(node).second) {
            order.push_back("first " + node);
            reached.notify_all();
            reached.wait_for(lock, kEventDeadline, [&] { return sending.size() == kTesters; });
        } else if (frame[kFrameCodeByte] == command::FlashEnd) {
            order.push_back("end " + node);
        }
    };
    testers[2]->identity().flashModules[0] = kFileVersion;  // only flash.bmw is due here
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "1", "2"}));
        PressUpdateAll(bench);
        EXPECT_FALSE(bench.FindWindow(wx::BenchWindow::UpdateAllId)->IsEnabled());
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::last, kAllDone));
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"0", "0", "0", "0"}));
        EXPECT_TRUE(PumpUntil([&] { return bench.FindWindow(wx::BenchWindow::UpdateAllId)->IsEnabled(); }));
    });
    {
        const std::lock_guard lock(mutex);
        ASSERT_GE(order.size(), 2 * kTesters);
        for (std::size_t i = 0; i < kTesters; ++i) {
            EXPECT_EQ(order[i].rfind("first ", 0), 0U) << "a transfer ended before all had begun: " << order[i];
        }
    }
    for (unsigned i = 0; i < kTesters; ++i) {
        const auto lock = hid.LockTester(*testers[i]);
        EXPECT_EQ(testers[i]->identity().flashModules[0], kFileVersion) << i;
        EXPECT_EQ(testers[i]->identity().flashModules[1], kFileVersion) << i;
    }
    const std::vector<HistoryRecord> records = HistoryKept();
    ASSERT_EQ(records.size(), kTesters);
    std::set<std::int32_t> serials;
    for (const HistoryRecord& record : records) {
        EXPECT_EQ(record.program, HistoryProgram::Window);
        EXPECT_EQ(record.outcome, "done");
        serials.insert(record.serial.value_or(0));
    }
    EXPECT_EQ(serials, (std::set<std::int32_t>{4711, 4712, 4713, 4714}));
}

TEST_F(BenchTest, AFailureStaysOnItsRow)
{
    testers[1]->InjectFault(command::FlashData, 2, tester::Fault::WrongEcho);
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        PressUpdateAll(bench);
        const std::string failed = "Fehlgeschlagen: FlashData f\xC3\xBCr flash.fls, falsche Antwort";
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::last, {"Fertig", failed, "Fertig", "Fertig"}));
        // Read again after its pass, the failed tester still has both modules due.
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"0", "2", "0", "0"}));
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::state, {"Fertig", failed, "Fertig", "Fertig"}));
        // The event list says each module sent and each result as the panel's does.
        const std::vector<std::string> lines = Texts(bench.Events().Lines());
        for (const std::string line :
             {"4711: flash.fls gesendet: 1.00 \xE2\x86\x92 1.50", "4711: flash.bmw gesendet: 1.00 \xE2\x86\x92 1.50",
              "4711: 2 Module aktualisiert",
              "4712: Update fehlgeschlagen bei FlashData f\xC3\xBCr flash.fls: falsche Antwort (0 Module aktualisiert)"}) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << bench.Events().Lines().Joined();
        }
    });
    const std::vector<HistoryRecord> records = HistoryKept();
    ASSERT_EQ(records.size(), kTesters);
    for (const HistoryRecord& record : records) {
        EXPECT_EQ(record.outcome, record.serial == 4712 ? "failed" : "done") << record.serial.value_or(0);
    }
}

TEST_F(BenchTest, AutomaticServesATesterPluggedInLater)
{
    tester::VirtualTester later;
    later.identity().serialNumber = kFirstSerial + kTesters;
    later.SetCatalogFolder(folder.Path().string());
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        TickAutomatic(bench, true);
        EXPECT_EQ(questions, std::vector<std::string>{"Jeden angeschlossenen Tester automatisch aktualisieren?"});
        EXPECT_FALSE(bench.FindWindow(wx::BenchWindow::UpdateAllId)->IsEnabled());
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::last, kAllDone));
        hid.Attach(later);
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::last, {"Fertig", "Fertig", "Fertig", "Fertig", "Fertig"}));
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"0", "0", "0", "0", "0"}));
        TickAutomatic(bench, false);
        EXPECT_TRUE(PumpUntil([&] { return bench.FindWindow(wx::BenchWindow::UpdateAllId)->IsEnabled(); }));
    });
    EXPECT_EQ(questions.size(), 1U);
    EXPECT_EQ(HistoryKept().size(), kTesters + 1);
}

TEST_F(BenchTest, ClosingDuringAPassAsksFirst)
{
    // The first tester's pass waits at its third flash chunk until the question was answered.
    std::mutex mutex;
    std::condition_variable answered;
    bool held = false;
    bool release = false;
    unsigned chunks = 0;
    bus.onRequest = [&](const std::string& node, const tester::Frame& frame) {
        std::unique_lock lock(mutex);
        if (node == Node(0) && frame[kFrameCodeByte] == command::FlashData && ++chunks == 3) {
            held = true;
            answered.wait_for(lock, kEventDeadline, [&] { return release; });
        }
    };
    yes = false;
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        PressUpdateAll(bench);
        ASSERT_TRUE(PumpUntil([&] {
            const std::lock_guard lock(mutex);
            return held;
        }));
        bench.Close();
        ASSERT_EQ(questions.size(), 1U);
        EXPECT_EQ(questions[0], "Updates laufen: nach dem laufenden Block abbrechen und schlie\xC3\x9F" "en?\n"
                                "Die Tester bleiben dann nicht aktualisiert.");
        EXPECT_TRUE(bench.IsModal()) << "\"Nein\" keeps the bench open";
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        answered.notify_all();
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::last, kAllDone));
    });
    EXPECT_EQ(questions.size(), 1U) << "no question once no pass sends";
}

TEST_F(BenchTest, UntickingAutomaticLetsThePassesInFlightFinish)
{
    // The first tester's pass waits at its third flash chunk until "Automatisch" is unticked.
    std::mutex mutex;
    std::condition_variable unticked;
    bool held = false;
    bool release = false;
    unsigned chunks = 0;
    std::set<std::string> sending;  // every tester's pass is in flight once it has sent a chunk
    bus.onRequest = [&](const std::string& node, const tester::Frame& frame) {
        std::unique_lock lock(mutex);
        if (frame[kFrameCodeByte] == command::FlashData) {
            sending.insert(node);
        }
        if (node == Node(0) && frame[kFrameCodeByte] == command::FlashData && ++chunks == 3) {
            held = true;
            unticked.wait_for(lock, kEventDeadline, [&] { return release; });
        }
    };
    tester::VirtualTester later;
    later.identity().serialNumber = kFirstSerial + kTesters;
    later.SetCatalogFolder(folder.Path().string());
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        TickAutomatic(bench, true);
        ASSERT_TRUE(PumpUntil([&] {
            const std::lock_guard lock(mutex);
            return held && sending.size() == kTesters;
        }));
        TickAutomatic(bench, false);
        EXPECT_FALSE(bench.FindWindow(wx::BenchWindow::AutomaticId)->IsEnabled()) << "its passes still run";
        hid.Attach(later);  // after the untick: not served
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        unticked.notify_all();
        EXPECT_TRUE(PumpUntil([&] { return bench.FindWindow(wx::BenchWindow::UpdateAllId)->IsEnabled(); }));
        EXPECT_TRUE(bench.FindWindow(wx::BenchWindow::AutomaticId)->IsEnabled());
    });
    const std::vector<HistoryRecord> records = HistoryKept();
    ASSERT_EQ(records.size(), kTesters) << "a record per pass in flight, none for the later tester";
    for (const HistoryRecord& record : records) {
        EXPECT_EQ(record.outcome, "done") << record.serial.value_or(0);
    }
    const auto lock = hid.LockTester(later);
    EXPECT_EQ(later.identity().flashModules[0], kOldVersion);
}

TEST_F(BenchTest, AutomaticNotConfirmedServesNothing)
{
    yes = false;
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        TickAutomatic(bench, true);
        EXPECT_FALSE(static_cast<wxCheckBox*>(bench.FindWindow(wx::BenchWindow::AutomaticId))->GetValue());
        EXPECT_TRUE(bench.FindWindow(wx::BenchWindow::UpdateAllId)->IsEnabled()) << "no station runs";
    });
}

TEST_F(BenchTest, ACloseSignalWhileAutomaticAsksClosesTheQuestionAndTheBench)
{
    realBoxes = true;
    SignalWhenABoxShows watch;
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        TickAutomatic(bench, true);  // the real question; SIGTERM while it is open
        EXPECT_FALSE(static_cast<wxCheckBox*>(bench.FindWindow(wx::BenchWindow::AutomaticId))->GetValue());
        EXPECT_TRUE(PumpUntil([&] { return !bench.IsModal(); }));
    });
    EXPECT_TRUE(watch.signalled) << "no question was shown";
    EXPECT_FALSE(watch.answeredHere) << "the question stayed open after the signal";
    EXPECT_TRUE(HistoryKept().empty()) << "a pass began after the signal";
}

} // namespace
} // namespace tolvane::testing
