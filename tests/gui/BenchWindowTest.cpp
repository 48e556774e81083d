// The bench window: a row per tester with its due count, the event list
// naming each tester, and a tester that another program (a panel opened for
// its row) holds, which the bench names and leaves alone.

#include <gtest/gtest.h>

#include "app/wx/EventList.h"
#include "tests/gui/EventTexts.h"
#include "device/Commands.h"
#include "tests/gui/BenchFixture.h"

namespace tolvane::testing {
namespace {

bool Holds(const wx::BenchWindow& bench, const std::string& line)
{
    const std::vector<std::string> texts = Texts(bench.Events().Lines());
    return std::find(texts.begin(), texts.end(), line) != texts.end();
}

TEST_F(BenchTest, ShowsEveryTesterWithItsDueCount)
{
    // flash.fls and flash.bmw are 1.50 in the folder.
    const std::vector<std::vector<std::uint32_t>> flash = {
        {kOldVersion, kOldVersion}, {kFileVersion, kOldVersion}, {kFileVersion, kFileVersion}, {kOldVersion, 0}};
    for (unsigned i = 0; i < kTesters; ++i) {
        testers[i]->identity().flashModules[0] = flash[i][0];
        testers[i]->identity().flashModules[1] = flash[i][1];
    }
    RunBench([&](wx::BenchWindow& bench) {
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "1", "0", "2"}));
        const std::vector<BenchRowTexts> rows = bench.Drawn();
        ASSERT_EQ(rows.size(), kTesters);
        for (unsigned i = 0; i < kTesters; ++i) {
            EXPECT_EQ(rows[i].serial, std::to_string(kFirstSerial + i));
            EXPECT_EQ(rows[i].hwRevision, "6");
            EXPECT_EQ(rows[i].port, "1-" + std::to_string(i + 2));
            EXPECT_EQ(rows[i].state, "Verbunden");
            EXPECT_EQ(rows[i].last, "");
        }
        EXPECT_TRUE(Holds(bench, "4713: Tester verbunden: SN 4713, HW 6")) << bench.Events().Lines().Joined();
    });
}

TEST_F(BenchTest, LeavesATesterAnotherProgramHoldsAlone)
{
    bus.HoldElsewhere(Node(1), TesterHolder{4242, "tolvane"});
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::state,
                                {"Verbunden", "In Benutzung: tolvane, pid 4242", "Verbunden", "Verbunden"}));
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "", "2", "2"}));
        EXPECT_TRUE(Holds(bench, "1-3: In Benutzung: tolvane, pid 4242"));
        {
            const auto lock = hid.LockTester(*testers[1]);
            EXPECT_EQ(testers[1]->CommandCount(command::ReadHwRevision), 0U);
        }
        // The panel closes: the bench reads the tester now.
        bus.HoldElsewhere(Node(1), std::nullopt);
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::state, {"Verbunden", "Verbunden", "Verbunden", "Verbunden"}));
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::serial, {"4711", "4712", "4713", "4714"}));
    });
}

} // namespace
} // namespace tolvane::testing
