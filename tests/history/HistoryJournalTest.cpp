// The service record's journal entry: the fields a collector matches on, the
// record exactly as the file holds it, a failed send told once, no journal
// told never; and a record kept in the file and the journal side by side.

#include "history/HistoryJournal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "history/HistoryFile.h"
#include "history/RecordKeeping.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

HistoryRecord FailedUpdate()
{
    HistoryRecord record;
    record.time = "2026-12-16T11:52:24Z";
    record.program = HistoryProgram::CommandLine;
    record.job = HistoryJob::Update;
    record.serial = 4711;
    record.hwRevision = 6;
    record.before.bootloader = 250;
    record.before.modules.fill(100);
    record.before.flash.fill(100);
    record.after = record.before;
    record.after.bootloader = 260;
    record.after.modules[1].reset();  // not read afterwards
    record.files = {{"bootloader", "/fw/demo.bos", 8204, 7, ""}};
    record.completed = {"bootloader"};
    record.outcome = "failed";
    record.step = "FlashData for flash.bmw";
    record.reason = "cannot open /fw/a\nb.bmw";  // a file name with a line end in it
    return record;
}

// A map alone would quietly keep the first of two fields with the same name, so a failed emplace
// is reported. The map also loses the order, which is why the first and last field are checked on
// the list itself.
std::map<std::string, std::string> ByName(const JournalFields& fields)
{
    std::map<std::string, std::string> named;
    for (const JournalField& field : fields) {
        EXPECT_TRUE(named.emplace(field.name, field.value).second) << "twice: " << field.name;
    }
    return named;
}

TEST(HistoryJournal, TheEntryCarriesTheFieldsACollectorMatchesOn)
{
    const HistoryRecord record = FailedUpdate();
    const std::string line = EncodeHistoryRecord(record);
    const JournalFields fields = HistoryJournalFields(record, line);
    ASSERT_FALSE(fields.empty());
    // The id is written out here while the map below takes the constant, so a changed constant
    // fails on this line.
    EXPECT_EQ(fields.front(), (JournalField{"MESSAGE_ID", "9d25b0746e2d4ea5b83df53b634dea39"}));
    EXPECT_EQ(fields.back(), (JournalField{"TOLVANE_RECORD", line}));
    // Thirteen values, one for each flash entry; the program lists have sixteen. For the list
    // afterwards, substr(5) drops one "1.00 ", leaving twelve, and "1.00 - " in front and two more
    // behind make sixteen again, with the dash at index 1.
    const std::string all100 = "1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00";
    const std::map<std::string, std::string> expected = {
        {"MESSAGE_ID", kHistoryMessageId},
        {"MESSAGE", "update failed for tester 4711 (HW 6), sent bootloader: FlashData for flash.bmw: "
                    "cannot open /fw/a\\nb.bmw"},
        {"PRIORITY", "4"},
        {"SYSLOG_IDENTIFIER", "tolvane-cli"},
        {"TOLVANE_FORMAT_VERSION", "1"},
        {"TOLVANE_JOB", "update"},
        {"TOLVANE_RESULT", "failed"},
        {"TOLVANE_SERIAL", "4711"},
        {"TOLVANE_HW_REVISION", "6"},
        {"TOLVANE_BOOTLOADER_BEFORE", "2.50"},
        {"TOLVANE_PROGRAM_BEFORE", all100 + " 1.00 1.00 1.00"},
        {"TOLVANE_FLASH_BEFORE", all100},
        {"TOLVANE_BOOTLOADER_AFTER", "2.60"},
        {"TOLVANE_PROGRAM_AFTER", "1.00 - " + all100.substr(5) + " 1.00 1.00"},  // 16 words
        {"TOLVANE_FLASH_AFTER", all100},
        {"TOLVANE_RECORD", line},
    };
    // Comparing whole maps also fails on a field that is missing or was added.
    EXPECT_EQ(ByName(fields), expected);
}

TEST(HistoryJournal, PriorityIdentifierAndWhatWasNotRead)
{
    struct Case {
        const char* what;
        HistoryProgram program;
        const char* outcome;
        const char* identifier;
        const char* priority;
    } const cases[] = {
        {"a window job done: info", HistoryProgram::Window, "done", "tolvane", "6"},
        {"stopped: a warning", HistoryProgram::Window, "stopped", "tolvane", "4"},
        {"refused on the command line: a warning", HistoryProgram::CommandLine, "refused", "tolvane-cli", "4"},
    };
    for (const Case& c : cases) {
        HistoryRecord record;
        record.time = "2026-12-16T11:52:24Z";
        record.program = c.program;
        record.job = HistoryJob::Report;
        record.outcome = c.outcome;
        // The line is a bare "{}", so the expected values can only come from the record.
        const std::map<std::string, std::string> fields = ByName(HistoryJournalFields(record, "{}"));
        EXPECT_EQ(fields.at("SYSLOG_IDENTIFIER"), c.identifier) << c.what;
        EXPECT_EQ(fields.at("PRIORITY"), c.priority) << c.what;
        EXPECT_EQ(fields.at("MESSAGE"), std::string("report ") + c.outcome + " for tester unknown (HW unknown)")
            << c.what;
        // Nothing read: no serial, revision or bootloader field, "-" in the lists.
        for (const char* absent : {"TOLVANE_SERIAL", "TOLVANE_HW_REVISION", "TOLVANE_BOOTLOADER_BEFORE",
                                   "TOLVANE_BOOTLOADER_AFTER"}) {
            EXPECT_EQ(fields.count(absent), 0u) << c.what << ": " << absent;
        }
        // An unread value keeps its place as a dash, so the list stays thirteen long and positions
        // keep their meaning.
        EXPECT_EQ(fields.at("TOLVANE_FLASH_AFTER"), "- - - - - - - - - - - - -") << c.what;
    }
}

// Traced by result: a refused connection counts as no journal and gives no text, success gives
// none, EACCES is told, EMSGSIZE stays silent because a failure was already told, and the last
// success is silent too.
TEST(HistoryJournal, AFailedSendIsToldOnceAndNoJournalNever)
{
    std::vector<int> results = {-ECONNREFUSED, 0, -EACCES, -EMSGSIZE, 0};
    std::size_t sends = 0;
    // The sender returns 0 or a negative errno. at() throws if Send calls it more often than there
    // are results.
    HistoryJournal journal([&](const JournalFields&) { return results.at(sends++); });
    const HistoryRecord record = FailedUpdate();
    std::vector<std::string> told;
    for (std::size_t i = 0; i < results.size(); ++i) {
        told.push_back(journal.Send(record, "{}"));
    }
    // A failure does not stop later sends: each record is still tried once.
    EXPECT_EQ(sends, results.size());
    EXPECT_EQ(told, (std::vector<std::string>{"", "", "the service record was not sent to the journal: Permission denied",
                                              "", ""}));
}

class KeepServiceRecordTest : public ::testing::Test {
protected:
    std::vector<std::string> Keep(const std::filesystem::path& historyFolder, HistoryJournal* journal)
    {
        return KeepServiceRecord(historyFolder, journal, record);
    }

    testing::TempFolder folder;
    HistoryRecord record = FailedUpdate();
    std::vector<JournalFields> sent;
    // The sender records into the fixture's own list, so a test can see what was sent and how
    // often.
    HistoryJournal journal{[this](const JournalFields& fields) {
        sent.push_back(fields);
        return 0;
    }};
};

TEST_F(KeepServiceRecordTest, TheJournalGetsTheLineExactlyAsTheFileHoldsIt)
{
    EXPECT_TRUE(Keep(folder.Path(), &journal).empty());
    const HistoryLines lines = ReadHistoryLines(folder.Path());
    ASSERT_EQ(lines.lines.size(), 1u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].back(), (JournalField{"TOLVANE_RECORD", lines.lines[0]}));

    // The same record is appended again, not merged with the first, hence two lines in the file
    // and still one send.
    EXPECT_TRUE(Keep(folder.Path(), nullptr).empty());  // switched off: the file only
    EXPECT_EQ(ReadHistoryLines(folder.Path()).lines.size(), 2u);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(KeepServiceRecordTest, AnUnwritableFileLeavesTheJournalItsRecordAndAFailedSendTheFile)
{
    // A regular file stands where a parent folder is needed, so the history folder below it cannot
    // be created.
    const std::filesystem::path blocked = folder.Write("file", "x");
    const std::vector<std::string> problems = Keep(blocked / "tolvane", &journal);
    ASSERT_EQ(problems.size(), 1u);
    // Only the start of the text is compared; the cause after it is left open.
    EXPECT_EQ(problems[0].rfind("the service history was not written: ", 0), 0u) << problems[0];
    EXPECT_EQ(sent.size(), 1u);

    // A new journal has told nothing yet, so its first failure is reported. Unlike a refused
    // connection, EAGAIN is not taken as a missing journal.
    HistoryJournal failing([](const JournalFields&) { return -EAGAIN; });
    EXPECT_EQ(Keep(folder.Path(), &failing),
              std::vector<std::string>{"the service record was not sent to the journal: Resource temporarily unavailable"});
    // The blocked attempt wrote nothing here, so the one line comes from the call whose send
    // failed.
    EXPECT_EQ(ReadHistoryLines(folder.Path()).lines.size(), 1u);
}

} // namespace
} // namespace tolvane
