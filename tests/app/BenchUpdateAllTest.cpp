// "Alle aktualisieren" as the bench's passes run it, without a window: a
// tester whose row had not counted what is due when the button was pressed
// (not read yet) gets its pass all the same, and then its row shows that pass
// and how it ended, as the row of a tester counted before does.

#include "app/BenchPasses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/InProcessTesters.h"

namespace tolvane {
namespace {

// Something that is bound to happen (never a measure of how long it takes).
constexpr std::chrono::seconds kEventDeadline{60};

TEST(BenchUpdateAll, ARowNotCountedYetShowsThePassItsTesterHad)
{
    testing::InProcessTesters bench(2);
    RunContext run;
    run.pacer = [](Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    LaneRecords records;
    records.folder = bench.HistoryFolder();
    BenchRows rows;
    // The first row was read and counts flash.fls and flash.bmw; the second not yet.
    VersionSet tester;
    tester.Bootloader() = 250;
    tester.Flash(0) = 100;
    tester.Flash(1) = 100;
    VersionSet files;
    files.Flash(0) = 102;
    files.Flash(1) = 101;
    for (const char* node : {"inprocess:0", "inprocess:1"}) {
        rows.Arrived(node, node, std::nullopt, "");
    }
    rows.Identified("inprocess:0", 4711, 6, tester);
    rows.FolderRead(6, files);
    ASSERT_EQ(rows.DueKeys(), std::vector<std::string>{"inprocess:0"});

    BenchPasses passes(bench.hid, run, rows, records);
    ASSERT_TRUE(passes.UpdateAll(bench.folder.Path().string())) << passes.Refusal();
    const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
    while (passes.UpdatingAll() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(passes.UpdatingAll());
    passes.Reap();

    ASSERT_EQ(bench.Records().size(), 2U) << "both testers had their pass";
    for (const BenchTester& row : rows.Rows()) {
        EXPECT_EQ(RowTexts(row, Untranslated).last, "Fertig") << row.key;
    }
}

} // namespace
} // namespace tolvane
