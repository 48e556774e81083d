// The bench window's rows: in USB port order whatever order the testers came
// in, the window woken once for any number of changes until it takes them,
// the last result kept until the next pass, and "Alle aktualisieren" taking
// only free testers with something due.

#include "app/BenchRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

VersionSet Versions(std::uint32_t bootloader, std::uint32_t flash0)
{
    VersionSet versions;
    versions.Bootloader() = bootloader;
    versions.Flash(0) = flash0;
    return versions;
}

std::vector<std::string> Keys(const std::vector<BenchTester>& rows)
{
    std::vector<std::string> keys;
    for (const BenchTester& row : rows) {
        keys.push_back(row.key);
    }
    return keys;
}

TEST(BenchRows, StandInPortOrder)
{
    BenchRows rows;
    rows.Arrived("/dev/hidraw9", "/dev/hidraw9", std::nullopt, "");
    rows.Arrived("1-10", "/dev/hidraw1", "1-10", "");
    rows.Arrived("2-1", "/dev/hidraw2", "2-1", "");
    rows.Arrived("1-2", "/dev/hidraw3", "1-2", "");
    rows.Arrived("1-3.2", "/dev/hidraw4", "1-3.2", "");
    rows.Arrived("1-2", "/dev/hidraw5", "1-2", "");  // known already: no second row
    EXPECT_EQ(Keys(rows.Rows()), (std::vector<std::string>{"1-2", "1-3.2", "1-10", "2-1", "/dev/hidraw9"}));
    rows.Left("1-10");
    EXPECT_EQ(Keys(rows.Rows()), (std::vector<std::string>{"1-2", "1-3.2", "2-1", "/dev/hidraw9"}));
}

TEST(BenchRows, WakeTheWindowOncePerTake)
{
    int wakes = 0;
    BenchRows rows([&] { ++wakes; });
    for (const char* port : {"1-2", "1-3", "1-4", "1-5"}) {
        rows.Arrived(port, port, std::string(port), "");
        rows.PassBegan(port);
    }
    for (unsigned percent = 1; percent <= 100; ++percent) {
        for (const char* port : {"1-2", "1-3", "1-4", "1-5"}) {
            rows.Moved(port, percent);
        }
    }
    EXPECT_EQ(wakes, 1);
    const BenchNews news = rows.Take();
    ASSERT_EQ(news.rows.size(), 4U);
    EXPECT_EQ(news.rows[3].percent, 100U);  // the last value, none lost
    rows.Moved("1-2", 100);                 // no change: no wake
    EXPECT_EQ(wakes, 1);
    rows.Moved("1-2", 5);
    EXPECT_EQ(wakes, 2);
    rows.Moved("1-9", 5);  // no such row
    rows.Take();
    rows.Moved("1-9", 6);
    EXPECT_EQ(wakes, 2);
}

TEST(BenchRows, KeepTheLastResultUntilTheNextPass)
{
    BenchRows rows;
    rows.Arrived("1-2", "/dev/hidraw0", "1-2", "");
    rows.Identified("1-2", 4711, 6, Versions(250, 100));
    rows.PassBegan("1-2");
    rows.Transfer("1-2", "flash.bmw");
    rows.Moved("1-2", 40);
    BenchRowTexts texts = RowTexts(*rows.Row("1-2"), Untranslated);
    EXPECT_EQ(texts.state, "Aktualisiere flash.bmw \xE2\x80\xA6");
    EXPECT_EQ(texts.percent, 40U);
    EXPECT_EQ(texts.last, "");

    rows.PassEnded("1-2", LastPass{false, "FlashData for flash.bmw", "no reply in time", {}, {}});
    texts = RowTexts(*rows.Row("1-2"), Untranslated);
    EXPECT_EQ(texts.state, "Fehlgeschlagen: FlashData for flash.bmw, no reply in time");
    EXPECT_EQ(texts.percent, 0U);
    EXPECT_EQ(texts.last, "Fehlgeschlagen: FlashData for flash.bmw, no reply in time");

    // A panel takes it: the row says so, the result stays.
    rows.Held("1-2", TesterHolder{4242, "tolvane"});
    texts = RowTexts(*rows.Row("1-2"), Untranslated);
    EXPECT_EQ(texts.state, "In Benutzung: tolvane, pid 4242");
    EXPECT_EQ(texts.last, "Fehlgeschlagen: FlashData for flash.bmw, no reply in time");

    rows.Held("1-2", std::nullopt);
    rows.PassBegan("1-2");
    texts = RowTexts(*rows.Row("1-2"), Untranslated);
    EXPECT_EQ(texts.state, "Verbunden");
    EXPECT_EQ(texts.last, "");
    rows.Waits("1-2", TesterWait{TesterWaitKind::Restart, TesterWaitStep::ForLeaving, 120});
    EXPECT_EQ(RowTexts(*rows.Row("1-2"), Untranslated).state, "Tester startet neu (120 s)");
}

TEST(BenchRows, UpdateAllTakesFreeTestersWithSomethingDue)
{
    BenchRows rows;
    const VersionSet old = Versions(250, 100);
    for (const char* port : {"1-2", "1-3", "1-4", "1-5", "1-6", "1-7"}) {
        rows.Arrived(port, port, std::string(port), "");
    }
    rows.Identified("1-2", 4711, 6, old);
    rows.Identified("1-3", 4712, 6, old);
    rows.Identified("1-4", 4713, 6, Versions(260, 120));  // up to date
    rows.Identified("1-5", 4714, 6, old);
    rows.Held("1-5", TesterHolder{4242, "tolvane"});
    rows.Identified("1-6", 4715, 6, old);
    rows.PassBegan("1-6");
    // 1-7 was never identified.
    EXPECT_TRUE(rows.DueKeys().empty()) << "nothing is due before the folder was read";

    rows.FolderRead(6, Versions(260, 120));
    EXPECT_EQ(rows.DueKeys(), (std::vector<std::string>{"1-2", "1-3"}));
    EXPECT_EQ(RowTexts(*rows.Row("1-2"), Untranslated).due, "2");
    EXPECT_EQ(RowTexts(*rows.Row("1-4"), Untranslated).due, "0");
    EXPECT_EQ(RowTexts(*rows.Row("1-7"), Untranslated).due, "");

    rows.FolderRead(6, Versions(250, 100));  // the folder changed: due counted again
    EXPECT_TRUE(rows.DueKeys().empty());
}

TEST(BenchRows, EventsNameTheirTester)
{
    BenchRows rows;
    rows.Arrived("1-2", "/dev/hidraw0", "1-2", "");
    rows.Arrived("1-3", "/dev/hidraw1", "1-3", "SN\x1b");
    rows.Arrived("1-4", "/dev/hidraw2", "1-4", "");
    rows.Tell("1-2", "Tester getrennt");
    rows.Identified("1-2", 4711, 6, {});
    rows.Tell("1-2", "{1} gesendet", {"flash.bmw"});
    rows.Tell("1-3", "x");
    rows.Tell("1-9", "nobody");
    rows.Identified("1-2", 4711, 6, {});  // read again: told once
    const std::vector<BenchEvent> events = rows.Take().events;
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[0].tester, "1-2");  // before its serial was read: its port
    EXPECT_EQ(events[1].tester, "4711");
    EXPECT_EQ(events[1].values, (std::vector<std::string>{"4711", "6"}));  // Tester verbunden: SN 4711, HW 6
    EXPECT_EQ(events[2].values, std::vector<std::string>{"flash.bmw"});
    EXPECT_EQ(events[3].tester, "SN\\x1b");  // the descriptor's serial, escaped
    EXPECT_TRUE(rows.Take().events.empty());
}

} // namespace
} // namespace tolvane
