// "history --journal": records gathered from several benches come out in time
// order with their bench, filtered as "history" filters; a bench name from a
// journal file is printed escaped; entries that are no records are counted; a
// journal that cannot be read fails the command; journal files this process
// may not read are said once beside the records; the options' rules.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "history/HistoryJournalReader.h"
#include "history/ServiceHistory.h"
#include "cli/CliRun.h"

namespace tolvane::cli {
namespace {

// Each case fills the fixture's journal, runs the whole command through RunCli and compares exit
// code and output text. The command reaches its surroundings through the hooks of a CliSystem
// built for each run: out and err append to strings, and readJournal hands back the prepared
// journal whatever source was asked for. Filtering, ordering and escaping are therefore checked on
// the command's output, and where it would read from is checked on the recorded sources. Journal
// and sources carry over from run to run within a case, so the order of the Run calls matters.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The fixed values appear literally in the expected tables ("command line", 6, "done"), so a
// change here must be made there too.
HistoryRecord Record(const char* time, std::int32_t serial, HistoryJob job)
{
    HistoryRecord record;
    record.time = time;
    record.program = HistoryProgram::CommandLine;
    record.serial = serial;
    record.hwRevision = 6;
    record.job = job;
    record.outcome = "done";
    return record;
}

// GoogleTest builds a new fixture for each TEST_F, so entries, counts and errors set in one case
// never reach the next.
class JournalHistoryCommandTest : public ::testing::Test {
protected:
    // Clears the texts first, so an expectation sees the last run alone; sources keeps growing.
    int Run(std::vector<std::string> arguments)
    {
        out.clear();
        err.clear();
        CliSystem system;
        // The plain history has nothing to find here, so the rows in the output must come from the
        // journal hook.
        system.historyFolder = "/nonexistent/not-read";
        system.out = [this](std::string_view text) { out += text; };
        system.err = [this](std::string_view text) { err += text; };
        // Notes the request before answering, so a run that ends in a journal error is recorded as
        // well.
        system.readJournal = [this](const JournalSource& source) {
            sources.push_back(source);
            return journal;
        };
        return RunCli(arguments, system);
    }
    // The realtime is given apart from the record's own time, which lets a case order two records
    // of the same second.
    void Add(const HistoryRecord& record, const char* bench, std::uint64_t realtime)
    {
        journal.entries.push_back({EncodeHistoryRecord(record), bench, realtime});
    }

    JournalRecords journal;
    std::vector<JournalSource> sources;
    std::string out;
    std::string err;
};

TEST_F(JournalHistoryCommandTest, RecordsOfAllBenchesInTimeOrderWithTheirBench)
{
    EXPECT_EQ(Run({"history", "--journal"}), kExitDone);
    EXPECT_EQ(out, "No records in the service history.\n");

    // As a collector's files may hold them: one bench's file, then the other's.
    const HistoryRecord a1 = Record("2026-12-16T09:00:00Z", 4711, HistoryJob::Report);
    const HistoryRecord a2 = Record("2026-12-16T09:00:05Z", 4711, HistoryJob::Report);
    const HistoryRecord b1 = Record("2026-12-16T09:00:01Z", 4712, HistoryJob::Report);
    const HistoryRecord b2 = Record("2026-12-16T09:00:05Z", 4712, HistoryJob::Report);  // same second as a2, earlier
    Add(a1, "bench-a", 100);
    Add(a2, "bench-a", 5'000'300);
    Add(b1, "bench-b", 1'000'000);
    Add(b2, "bench-b", 5'000'200);
    EXPECT_EQ(Run({"history", "--journal"}), kExitDone);
    EXPECT_EQ(out,
              "TIME (UTC)           BENCH   PROGRAM      SERIAL      HW  JOB          OUTCOME DETAILS\n"
              "2026-12-16T09:00:00Z bench-a command line 4711        6   report       done    no report written\n"
              "2026-12-16T09:00:01Z bench-b command line 4712        6   report       done    no report written\n"
              "2026-12-16T09:00:05Z bench-b command line 4712        6   report       done    no report written\n"
              "2026-12-16T09:00:05Z bench-a command line 4711        6   report       done    no report written\n");
    EXPECT_EQ(err, "");

    const auto withBench = [](const HistoryRecord& record, const char* bench) {
        std::string line = EncodeHistoryRecord(record);
        return line.substr(0, line.size() - 1) + ",\"bench\":\"" + bench + "\"}";
    };
    EXPECT_EQ(Run({"history", "--journal", "--json", "--serial", "4712"}), kExitDone);
    const std::string opening = "{\"format_version\":1,\"records\":[\n";
    EXPECT_EQ(out, opening + withBench(b1, "bench-b") + ",\n" + withBench(b2, "bench-b") + "\n]}\n");
    EXPECT_EQ(Run({"history", "--journal", "--json", "--since", "2026-12-16T09:00:05Z"}), kExitDone);
    EXPECT_EQ(out, opening + withBench(b2, "bench-b") + ",\n" + withBench(a2, "bench-a") + "\n]}\n");
}

TEST_F(JournalHistoryCommandTest, WhatComesFromTheJournalIsEscapedOrSkipped)
{
    // Printed raw, the line break would start a second line that looks like a row of its own.
    // Escaped, the name is 20 characters long, and the BENCH column widens to that.
    Add(Record("2026-12-16T09:00:00Z", 1, HistoryJob::Report), "evil\n2026 bench x\\", 1);
    Add(Record("2026-12-16T09:00:01Z", 2, HistoryJob::Report), "", 2);  // an entry without a host name
    // Cut-off JSON that cannot be decoded; with the one entry already counted in withoutRecord it
    // makes the 2 of the message. Neither changes the exit code.
    journal.entries.push_back({"{\"time\":", "bench-a", 3});
    journal.withoutRecord = 1;
    EXPECT_EQ(Run({"history", "--journal"}), kExitDone);
    EXPECT_EQ(out,
              "TIME (UTC)           BENCH                PROGRAM      SERIAL      HW  JOB          OUTCOME DETAILS\n"
              "2026-12-16T09:00:00Z evil\\n2026 bench x\\\\ command line 1           6   report       done    "
              "no report written\n"
              "2026-12-16T09:00:01Z Unbekannt            command line 2           6   report       done    "
              "no report written\n");
    EXPECT_EQ(err, "tolvane-cli: history: 2 journal entries are not records; skipped\n");
    EXPECT_EQ(Run({"history", "--journal", "--json", "--serial", "1"}), kExitDone);
    EXPECT_TRUE(Contains(out, R"(,"bench":"evil\n2026 bench x\\"})")) << out;
    EXPECT_EQ(Run({"history", "--journal", "--json", "--serial", "2"}), kExitDone);
    EXPECT_TRUE(Contains(out, R"(,"bench":null})")) << out;

    // The entries are still in the journal, yet with an error set no row and no count of skipped
    // entries may appear.
    journal.error = "cannot open the journal in /x: No such file or directory";
    EXPECT_EQ(Run({"history", "--journal", "--directory", "/x"}), kExitFailed);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "tolvane-cli: history: cannot open the journal in /x: No such file or directory\n");
}

TEST_F(JournalHistoryCommandTest, JournalFilesThatCouldNotBeReadAreSaidOnceBesideTheRecords)
{
    const HistoryRecord record = Record("2026-12-16T09:00:00Z", 4711, HistoryJob::Report);
    Add(record, "bench-a", 1);
    const std::string table =
        "TIME (UTC)           BENCH   PROGRAM      SERIAL      HW  JOB          OUTCOME DETAILS\n"
        "2026-12-16T09:00:00Z bench-a command line 4711        6   report       done    no report written\n";
    const std::string help = "members of the group systemd-journal may read ";
    struct {
        UnreadableJournalFiles unreadable;
        std::string note;
    } const cases[] = {
        {{1, 0, EACCES},
         "1 journal file of this machine could not be read (Permission denied); the records in it are not shown; " +
             help + "it"},
        {{3, 0, EACCES},
         "3 journal files of this machine could not be read (Permission denied); the records in them are not "
         "shown; " + help + "them"},
        {{0, 1, EACCES},
         "1 journal folder of this machine could not be read (Permission denied); the records in it are not "
         "shown; " + help + "it"},
        {{2, 1, EPERM},
         "2 journal files and 1 journal folder of this machine could not be read (Operation not permitted); the "
         "records in them are not shown; " + help + "them"},
    };
    for (const auto& one : cases) {
        journal.unreadable = one.unreadable;
        EXPECT_EQ(Run({"history", "--journal"}), kExitDone) << one.note;
        EXPECT_EQ(out, table);
        EXPECT_EQ(err, "tolvane-cli: history: " + one.note + "\n");
    }
    // The JSON document stays as it is; the note goes to standard error.
    EXPECT_EQ(Run({"history", "--journal", "--json"}), kExitDone);
    EXPECT_EQ(out, "{\"format_version\":1,\"records\":[\n" +
                       EncodeHistoryRecord(record).substr(0, EncodeHistoryRecord(record).size() - 1) +
                       ",\"bench\":\"bench-a\"}\n]}\n");
    EXPECT_EQ(err, "tolvane-cli: history: " + cases[3].note + "\n");
    // Nothing could be read: no records, and why.
    journal.entries.clear();
    EXPECT_EQ(Run({"history", "--journal"}), kExitDone);
    EXPECT_EQ(out, "No records in the service history.\n");
    EXPECT_EQ(err, "tolvane-cli: history: " + cases[3].note + "\n");
    // Everything readable: nothing said.
    journal.unreadable = {};
    EXPECT_EQ(Run({"history", "--journal"}), kExitDone);
    EXPECT_EQ(err, "");
}

TEST_F(JournalHistoryCommandTest, WhereToReadAndTheOptionsRules)
{
    EXPECT_EQ(Run({"history", "--journal", "--directory", "/collected"}), kExitDone);
    // Both spellings of --file may be mixed and may stand before --journal; the files keep the
    // order given.
    EXPECT_EQ(Run({"history", "--file=/a.journal", "--journal", "--file", "/b.journal"}), kExitDone);
    EXPECT_EQ(Run({"history", "--journal"}), kExitDone);
    // Must stop the case on failure, since the next lines index into sources.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].directory, "/collected");
    EXPECT_TRUE(sources[0].files.empty());
    EXPECT_EQ(sources[1].files, (std::vector<std::filesystem::path>{"/a.journal", "/b.journal"}));
    EXPECT_TRUE(sources[2].directory.empty() && sources[2].files.empty());  // this machine's journal

    // The first element is spelled out as a vector so that the list's element type can be deduced;
    // the others convert to it.
    for (const std::vector<std::string>& bad : {
             std::vector<std::string>{"history", "--directory", "/collected"},  // a journal's place without --journal
             {"history", "--file", "/a.journal"},
             {"history", "--journal", "--directory", "/a", "--file", "/b.journal"},
             {"history", "--journal", "--directory", "/a", "--directory", "/b"},
             {"history", "--journal", "--directory="},
             {"history", "--journal", "--file"},
             {"status", "--journal"},
         }) {
        EXPECT_EQ(Run(bad), kExitUsage) << bad.back();
    }
    // Still the three reads from above: wrong usage is refused before the journal is touched.
    EXPECT_EQ(sources.size(), 3u);
}

} // namespace
} // namespace tolvane::cli
