// "history": the records as a table and as JSON, the filters, what is said
// about lines that are no records, and a history that cannot be written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "history/HistoryFile.h"
#include "history/ServiceHistory.h"
#include "common/FileDescriptor.h"
#include "cli/CliRun.h"
#include "cli/HistoryCommand.h"
#include "tests/support/ImageFiles.h"

namespace tolvane::cli {
namespace {

// For messages that hold paths of the test's own folder, where an exact comparison would need the
// path.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A finished job with hardware revision 6. The program field keeps its default, which the table
// prints as "command line"; tests overwrite what they need afterwards.
HistoryRecord Record(const char* time, std::int32_t serial, HistoryJob job)
{
    HistoryRecord record;
    record.time = time;
    record.serial = serial;
    record.hwRevision = 6;
    record.job = job;
    record.outcome = "done";
    return record;
}

// gtest builds a new fixture for each test, so the folder and the two captured outputs are not
// shared between tests.
class HistoryCommandTest : public ::testing::Test {
protected:
    // Clears both captures first, so afterwards they hold this run's output alone. Code that calls
    // RunCli or AddHistoryRecord directly has to clear them itself.
    int Run(std::vector<std::string> arguments)
    {
        out.clear();
        err.clear();
        return RunCli(arguments, System());
    }
    // The output callbacks capture this fixture and append to out and err, so the returned system
    // must not outlive the test. The history folder is only named here, not created, which lets a
    // test put something else in its place.
    CliSystem System()
    {
        CliSystem system;
        system.historyFolder = folder.Path() / "tolvane";
        system.settingsFile = folder.Path() / "no-settings.INI";
        system.out = [this](std::string_view text) { out += text; };
        system.err = [this](std::string_view text) { err += text; };
        return system;
    }

    testing::ImageFolder folder;
    std::string out;
    std::string err;
};

TEST_F(HistoryCommandTest, ShowsRecordsOldestFirstFilteredAsAsked)
{
    EXPECT_EQ(Run({"history"}), kExitDone);
    EXPECT_EQ(out, "No records in the service history.\n");
    EXPECT_EQ(Run({"history", "--json"}), kExitDone);
    EXPECT_EQ(out, "{\"format_version\":1,\"records\":[\n]}\n");

    HistoryRecord update = Record("2026-12-15T10:00:00Z", 4711, HistoryJob::Update);
    update.before.bootloader = 250;
    update.after.bootloader = 260;
    update.before.flash[0] = 100;  // not read afterwards: no arrow
    update.completed = {"bootloader", "flash.fls", "program"};
    HistoryRecord failed = Record("2026-12-16T09:00:00Z", 4711, HistoryJob::Update);
    failed.program = HistoryProgram::Window;
    failed.outcome = "failed";
    failed.step = "FlashData";
    failed.reason = "the tester did not answer";
    HistoryRecord log = Record("2026-12-16T09:30:00Z", -1, HistoryJob::LogDownload);
    log.logFile = "/tmp/s.log";
    log.logBytes = 368;
    HistoryRecord report = Record("2026-12-17T08:00:00Z", 4711, HistoryJob::Report);
    report.reportPath = "/fw/Druckbericht00.txt";
    for (const HistoryRecord& record : {update, failed, log, report}) {
        AddHistoryRecord(System(), record);
    }
    ASSERT_EQ(err, "");

    EXPECT_EQ(Run({"history"}), kExitDone);
    EXPECT_EQ(out,
              "TIME (UTC)           PROGRAM      SERIAL      HW  JOB          OUTCOME DETAILS\n"
              "2026-12-15T10:00:00Z command line 4711        6   update       done    "
              "sent bootloader 2.50 -> 2.60, flash.fls, program\n"
              "2026-12-16T09:00:00Z window       4711        6   update       failed  "
              "nothing went over in full; FlashData: the tester did not answer\n"
              "2026-12-16T09:30:00Z command line -1          6   log download done    368 bytes to /tmp/s.log\n"
              "2026-12-17T08:00:00Z command line 4711        6   report       done    /fw/Druckbericht00.txt\n");

    struct Case {
        std::vector<std::string> arguments;
        std::vector<const char*> times;
    };
    const Case cases[] = {
        {{"history", "--json", "--serial", "4711"},
         {"2026-12-15T10:00:00Z", "2026-12-16T09:00:00Z", "2026-12-17T08:00:00Z"}},
        {{"history", "--json", "--serial=4294967295"}, {"2026-12-16T09:30:00Z"}},
        {{"history", "--json", "--since", "2026-12-16"},
         {"2026-12-16T09:00:00Z", "2026-12-16T09:30:00Z", "2026-12-17T08:00:00Z"}},
        {{"history", "--json", "--since", "2026-12-16T09:30:00Z", "--serial", "4711"}, {"2026-12-17T08:00:00Z"}},
        {{"history", "--json", "--serial", "1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(Run(c.arguments), kExitDone);
        std::string lines;
        for (const char* time : c.times) {
            for (const HistoryRecord& record : {update, failed, log, report}) {
                if (record.time == time) {
                    lines += (lines.empty() ? "" : ",\n") + EncodeHistoryRecord(record);
                }
            }
        }
        EXPECT_EQ(out, "{\"format_version\":1,\"records\":[\n" + lines + (lines.empty() ? "" : "\n") + "]}\n");
    }

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"history", "--serial", "x"}, {"history", "--serial", "4294967296"},
          {"history", "--since", "16.12.2026"}, {"history", "--since", "2026-12-16T09:30"}, {"history", "extra"}}) {
        EXPECT_EQ(Run(bad), kExitUsage) << bad[1];
    }
}

// The history is anyone's to edit, and paths and reasons come from outside:
// the table prints them escaped, the JSON keeps the bytes.
TEST_F(HistoryCommandTest, TextsFromOutsideArePrintedEscaped)
{
    HistoryRecord log = Record("2026-12-16T09:30:00Z", 1, HistoryJob::LogDownload);
    log.logFile = "/tmp/x\n2026-12-16T09:31:00Z command line 1 6 report done forged\x1b[2J\xFC.log";
    log.logBytes = 10;
    log.reason = "\x1b]0;title\x07";
    log.outcome = "failed";
    AddHistoryRecord(System(), log);
    EXPECT_EQ(Run({"history"}), kExitDone);
    EXPECT_TRUE(Contains(out, "10 bytes to /tmp/x\\n2026-12-16T09:31:00Z command line 1 6 report done "
                              "forged\\x1b[2J\\xfc.log; \\x1b]0;title\\x07\n"))
        << out;
    EXPECT_EQ(Run({"history", "--json"}), kExitDone);
    EXPECT_TRUE(Contains(out, R"(forged\u001b[2J\udcfc.log")")) << out;
    // The record's line, between the document's first line and its last.
    const std::size_t first = out.find('\n') + 1;
    EXPECT_EQ(DecodeHistoryRecord(out.substr(first, out.rfind("\n]}") - first)), log) << "read back byte for byte";
}

TEST_F(HistoryCommandTest, SaysWhatItSkipped)
{
    AddHistoryRecord(System(), Record("2026-12-15T10:00:00Z", 1, HistoryJob::Report));
    // The first line is complete but not JSON; the second has no line end and so counts as a write
    // cut short. They get separate messages, which is why the count is 1 and not 2. The temporary
    // stream closes at the end of the statement, before the run reads the file.
    std::ofstream(folder.Path() / "tolvane" / kHistoryFileName, std::ios::app) << "not json\n{\"time\":\"2026-";
    EXPECT_EQ(Run({"history"}), kExitDone);
    EXPECT_TRUE(Contains(out, "2026-12-15T10:00:00Z")) << out;
    EXPECT_TRUE(Contains(err, "is incomplete (cut short while it was written); skipped")) << err;
    EXPECT_TRUE(Contains(err, "1 line is not a record; skipped")) << err;
}

TEST_F(HistoryCommandTest, AHistoryThatCannotBeWrittenIsSaidOnStandardError)
{
    // A plain file at the folder's path makes creating the folder fail, whatever rights the test
    // runs with.
    std::ofstream(folder.Path() / "tolvane") << "a file where the folder belongs";
    CliSystem system = System();
    AddHistoryRecord(system, Record("2026-12-15T10:00:00Z", 1, HistoryJob::Report));
    EXPECT_TRUE(Contains(err, "tolvane-cli: the service history was not written: cannot create")) << err;
    EXPECT_EQ(out, "");

    err.clear();
    // An empty path means that no place for the history was found, so the message names the
    // variables instead of a folder.
    system.historyFolder = std::filesystem::path();  // no HOME
    AddHistoryRecord(system, Record("2026-12-15T10:00:00Z", 1, HistoryJob::Report));
    EXPECT_TRUE(Contains(err, "neither XDG_STATE_HOME nor HOME is set")) << err;
}

// What is there but cannot be read is an error that names the file and why,
// never "No records", and never a wait without end.
TEST_F(HistoryCommandTest, AnUnreadableHistoryIsAnErrorThatSaysWhy)
{
    namespace fs = std::filesystem;
    const fs::path history = folder.Path() / "tolvane";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* said;
    };
    // Declared outside the lambda because the flock lasts only while a descriptor for it is open;
    // a local one could release it before the run starts.
    FileDescriptor held;
    const Case cases[] = {
        {"a FIFO at the history", [&] {
             // The record just written must go first, since mkfifo fails on an existing name.
             // Opening a FIFO for reading normally blocks until a writer comes, the endless wait
             // this case rules out.
             fs::remove(history / kHistoryFileName);
             ASSERT_EQ(::mkfifo((history / kHistoryFileName).c_str(), 0644), 0);
         },
         "history.jsonl: it is a FIFO, not a regular file"},
        {"a folder at the history", [&] {
             fs::remove(history / kHistoryFileName);
             fs::create_directory(history / kHistoryFileName);
         },
         "history.jsonl: it is a folder, not a regular file"},
        {"a link at the older history",
         [&] { fs::create_symlink(folder.Path() / "elsewhere", history / kOlderHistoryFileName); },
         "history.jsonl.1: it is a symbolic link, which is not followed"},
        {"an unreadable history",
         [&] { fs::permissions(history / kHistoryFileName, fs::perms::none); },
         "history.jsonl: Permission denied"},
        {"a lock held by another program",
         [&] {
             // flock locks belong to the open file, not to the process, so this second open
             // conflicts with the run's own although both happen in one program.
             held = FileDescriptor(::open((history / kHistoryLockName).c_str(), O_RDWR | O_CREAT, 0644));
             ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
         },
         "history.lock is held by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh: the old folder goes, a valid record creates folder and file
        // again, and then plant spoils them. Planting earlier would be undone or would make the
        // write fail.
        fs::remove_all(history);
        AddHistoryRecord(System(), Record("2026-12-15T10:00:00Z", 1, HistoryJob::Report));
        c.plant();
        if (::geteuid() == 0 && std::string(c.what) == "an unreadable history") {
            continue;  // root reads it anyway
        }
        CliSystem system = System();
        // Shortens the wait for the lock, so the held-lock case ends quickly with an error. Run()
        // builds its own system, so this test calls RunCli itself.
        system.run.historyLockWait = std::chrono::milliseconds(50);
        out.clear();
        err.clear();
        EXPECT_EQ(RunCli({"history"}, system), kExitFailed);
        // Standard output stays empty, so a script cannot mistake the failure for an empty
        // history.
        EXPECT_EQ(out, "");
        EXPECT_TRUE(Contains(err, "tolvane-cli: history: cannot read ")) << err;
        EXPECT_TRUE(Contains(err, c.said)) << err;
        held = FileDescriptor();
    }
}

} // namespace
} // namespace tolvane::cli
