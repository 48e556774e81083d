// The pieces of the service report: date line, template, names, text.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "servicelog/ReportDate.h"
#include "servicelog/ReportName.h"
#include "servicelog/ReportTemplate.h"
#include "servicelog/ReportText.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

using namespace std::string_literals;
using testing::TempFolder;

// Runs the test in UTC and restores the zone afterwards.
class UtcZone {
public:
    UtcZone()
    {
        // The value is copied because the pointer from getenv may no longer hold once setenv has
        // run.
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", "UTC0", 1);
        // The C library takes up a changed TZ for certain only after tzset.
        tzset();
    }
    ~UtcZone()
    {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was not set at all, which is restored by removing it; an empty TZ would be a
    // different setting.
    std::optional<std::string> saved_;
};

TEST(ReportDateTest, DayMonthYearAndTwentyFourHourClockThenThreeCRs)
{
    UtcZone utc;
    EXPECT_EQ(ReportDateLine(1'781'573'426), "16.06.2026    01:30:26\r\r\r");  // 2026-06-16 01:30:26
    // A leap day and an hour past noon: 13 would read 01 on a twelve-hour clock.
    EXPECT_EQ(ReportDateLine(951'829'509), "29.02.2000    13:05:09\r\r\r");
}

TEST(ReportDateTest, ClockSeamReplacesTheCurrentTime)
{
    RunContext run;
    run.reportClock = [] { return std::time_t{42}; };
    EXPECT_EQ(ReportClockNow(run), 42);
    // The product's run has no clock of its own: the current time.
    EXPECT_NEAR(static_cast<double>(ReportClockNow(RunContext{})), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST(ReportTemplateTest, TakesBytesUpToTheFirstZeroWithinTheBuffer)
{
    TempFolder folder;
    std::vector<std::uint8_t> buffer(kTemplateBufferSize);
    const std::string path = folder.File("Template4Druckbericht.txt");
    // The folder is passed with its closing slash, as the program folder is stored.
    EXPECT_EQ(TemplatePath(folder.Path().string() + "/"), path);

    EXPECT_EQ(ReadReportTemplate(path, buffer), std::nullopt);  // missing

    folder.Write("Template4Druckbericht.txt", "Kopf\r\nZeile\0hidden"s);
    // The s suffix keeps the zero byte and "hidden" in the file, so the cut is made by the reader
    // and not by the literal.
    EXPECT_EQ(ReadReportTemplate(path, buffer), "Kopf\r\nZeile");

    folder.Write("Template4Druckbericht.txt", "");
    // An empty template is a result of its own, distinct from the nullopt of a missing one.
    EXPECT_EQ(ReadReportTemplate(path, buffer), "");

    // 10,000 bytes and more: the first 9,999 are used, the buffer keeps its zero.
    folder.Write("Template4Druckbericht.txt", std::string(9'999, 'a') + "bcd");
    EXPECT_EQ(ReadReportTemplate(path, buffer), std::string(9'999, 'a'));
    EXPECT_EQ(buffer[9'999], 0);

    // A folder of that name opens but cannot be read.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadReportTemplate(path, buffer), std::nullopt);
}

TEST(ReportNameTest, FirstFreeNumberGapsFirst)
{
    const auto always = [] { return true; };
    struct Case {
        const char* name;
        std::vector<int> present;
        std::string expected;
    };
    const Case cases[] = {
        {"none", {}, "Druckbericht00.txt"},
        {"00 to 04", {0, 1, 2, 3, 4}, "Druckbericht05.txt"},
        {"00 and 02", {0, 2}, "Druckbericht01.txt"},
        {"only 00 missing", {1, 2, 3}, "Druckbericht00.txt"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // With an empty folder the path starts with the separator; dropping it leaves the bare
        // file name.
        for (int n : c.present) folder.Write(ReportPath("", n).substr(1), "x");
        const ReportName created = CreateReportFile(folder.Path(), always);
        EXPECT_EQ(created.outcome, ReportNameOutcome::Created) << c.name;
        EXPECT_EQ(created.path, folder.File(c.expected)) << c.name;
        EXPECT_TRUE(created.file.IsOpen()) << c.name;
    }
}

TEST(ReportNameTest, AllTakenAndStopped)
{
    TempFolder folder;
    for (unsigned n = 0; n < kReportNumberCount; ++n) folder.Write(ReportPath("", n).substr(1), "x");
    EXPECT_EQ(CreateReportFile(folder.Path(), [] { return true; }).outcome, ReportNameOutcome::NoneFree);
    // A taken name is passed over, never opened for overwriting.
    EXPECT_EQ(folder.Read("Druckbericht99.txt"), "x");

    int asked = 0;
    // All names are still taken, so a search that ignored the flag would end as NoneFree. The flag
    // drops at the third question and the search goes no further.
    EXPECT_EQ(CreateReportFile(folder.Path(), [&] { return ++asked < 3; }).outcome, ReportNameOutcome::Stopped);
    EXPECT_EQ(asked, 3);
}

TEST(ReportTextTest, DateThenTemplateThenBodiesAllReplaced)
{
    // One record with H = 6, L = 9, kind 4 and subkind 7, which leaves the three body bytes "G|o".
    const std::vector<std::uint8_t> log = {6, 9, 0, 4, 7, 0, 'G', '|', 'o'};
    const auto always = [] { return true; };
    // The replacements cover the joined text, so the date's three CRs and the template's tilde
    // change just as the body's bar form does.
    EXPECT_EQ(BuildReportText("D\r\r\r", "T~\r", log, always), "D\r\n\r\n\r\nTss\r\nGoe");
    EXPECT_EQ(BuildReportText("D\r\r\r", "", {}, always), "D\r\n\r\n\r\n");
    // A stop yields no text at all, not the date and template gathered so far.
    EXPECT_EQ(BuildReportText("D", "T", log, [] { return false; }), std::nullopt);
}

} // namespace
} // namespace tolvane
