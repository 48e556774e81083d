// The history's record of a job, built from the job's outcome: what was sent
// and what went over in full, where and why it failed, and the tester before
// and after.

#include "history/HistoryRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ImageSlot.h"
#include "device/Commands.h"

namespace tolvane {
namespace {

// A flash slot is kFirstFlashSlot plus the module number, so this slot and the module number 1 in
// flashModulesSent or flashModule mean the same module and have to come out under the same name,
// "flash.bmw".
constexpr std::size_t kBmwSlot = kFirstFlashSlot + 1;  // flash module 1: ".bmw"

// Gives the tests in this file one common run. The two sides differ only in the bootloader version
// (250, then 251) and in flash module 1 (100, then 101), so a record that swapped before and after
// would not match.
HistoryJobRun AJobRun()
{
    HistoryJobRun run;
    run.time = "2026-12-16T09:00:00Z";
    run.program = HistoryProgram::Window;
    run.before.serial = 4711;
    run.before.hwRevision = 6;
    run.before.versions.bootloader = 250;
    run.before.versions.flash[1] = 100;
    // The copy has to come before the two versions below are set, or it would overwrite them.
    // Serial and hardware revision stay equal on both sides.
    run.after = run.before;
    run.after.versions.bootloader = 251;
    run.after.versions.flash[1] = 101;
    // Relative file names in an outcome are completed with this folder; absolute ones are kept as
    // they are.
    run.workingFolder = "/w";
    return run;
}

TEST(HistoryRecords, AnUpdateNamesTheFilesSentAndWhatWentOverInFull)
{
    UpdateOutcome outcome;
    outcome.end = UpdateEnd::Done;
    outcome.bootloaderSent = true;
    outcome.flashModulesSent = {1};
    outcome.imagesSent = {{kBootloaderSlot, "/fw/t.bos", 8204, 0xDEADBEEF, "CN=Vendor"}, {kBmwSlot, "fw/t.bmw", 612, 7, ""}};

    const HistoryRecord record = UpdateHistoryRecord(AJobRun(), outcome);

    EXPECT_EQ(record.time, "2026-12-16T09:00:00Z");
    EXPECT_EQ(record.program, HistoryProgram::Window);
    EXPECT_EQ(record.job, HistoryJob::Update);
    EXPECT_EQ(record.serial, 4711);
    EXPECT_EQ(record.hwRevision, 6u);
    EXPECT_EQ(record.before, AJobRun().before.versions);
    EXPECT_EQ(record.after, AJobRun().after.versions);
    const std::vector<HistoryFile> files{{"bootloader", "/fw/t.bos", 8204, 0xDEADBEEF, "CN=Vendor"},
                                         {"flash.bmw", "/w/fw/t.bmw", 612, 7, ""}};  // from the working folder
    EXPECT_EQ(record.files, files);
    EXPECT_EQ(record.completed, (std::vector<std::string>{"bootloader", "flash.bmw"}));
    EXPECT_EQ(record.outcome, "done");
    EXPECT_EQ(record.step, "");
    EXPECT_EQ(record.reason, "");
}

TEST(HistoryRecords, AFailedOrStoppedUpdateSaysWhereAndWhy)
{
    struct Case {
        const char* name;
        UpdateEnd end;
        UpdateFault fault;
        std::uint8_t command;
        std::optional<std::uint8_t> flashModule;
        std::vector<SentImage> images;
        bool bootloaderSent;
        const char* outcome;
        const char* step;
        const char* reason;
    };
    const SentImage bootloader{kBootloaderSlot, "/fw/t.bos", 10, 1, ""};
    const SentImage bmw{kBmwSlot, "/fw/t.bmw", 10, 2, ""};
    const Case cases[] = {
        {"flash data unanswered", UpdateEnd::Failed, UpdateFault::NoReply, command::FlashData, 1, {bmw}, false,
         "failed", "FlashData for flash.bmw", "no reply in time"},
        {"program end, tester gone", UpdateEnd::Failed, UpdateFault::TesterLeft, command::ProgramEnd, {}, {}, false,
         "failed", "ProgramEnd", "the tester left"},
        {"image damaged before its transfer", UpdateEnd::Failed, UpdateFault::ImageDamaged, 0, 1, {}, false, "failed",
         "flash.bmw", "the image file was found damaged or gone when it was to be sent"},
        {"not back after the restart", UpdateEnd::Failed, UpdateFault::NotBackAfterRestart, command::ProgramBegin, {},
         {bootloader}, true, "failed", "ProgramBegin", "the tester did not come back after its restart"},
        {"bootloader only, not back after the restart", UpdateEnd::Failed, UpdateFault::NotBackAfterRestart, 0, {},
         {bootloader}, true, "failed", "restart wait", "the tester did not come back after its restart"},
        {"another tester after the restart", UpdateEnd::Failed, UpdateFault::AnotherTester, 0, {}, {bootloader}, true,
         "failed", "restart wait", "another tester answered after the restart"},
        {"stopped mid-transfer", UpdateEnd::Stopped, UpdateFault::None, 0, {}, {bootloader, bmw}, true, "stopped",
         "flash.bmw", "the program was closed or interrupted"},
        {"stopped in the restart wait", UpdateEnd::Stopped, UpdateFault::None, 0, {}, {bootloader}, true, "stopped",
         "", "the program was closed or interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateOutcome outcome;
        outcome.end = c.end;
        outcome.fault = c.fault;
        outcome.command = c.command;
        outcome.flashModule = c.flashModule;
        outcome.imagesSent = c.images;
        outcome.bootloaderSent = c.bootloaderSent;
        const HistoryRecord record = UpdateHistoryRecord(AJobRun(), outcome);
        EXPECT_EQ(record.outcome, c.outcome);
        EXPECT_EQ(record.step, c.step);
        EXPECT_EQ(record.reason, c.reason);
        EXPECT_EQ(record.files.size(), c.images.size());
        EXPECT_TRUE(UpdatePassStartedAPhase(outcome));
    }
}

// The counterpart to the check at the end of the loop above: a pass with nothing to do and one
// that found no tester are both turned down. The end alone does not decide it, because noTester is
// Failed just like rows that are kept.
TEST(HistoryRecords, OnlyAPassThatStartedAPhaseIsKept)
{
    UpdateOutcome nothingDue;
    UpdateOutcome noTester;
    noTester.end = UpdateEnd::Failed;
    noTester.fault = UpdateFault::NoTester;
    EXPECT_FALSE(UpdatePassStartedAPhase(nothingDue));
    EXPECT_FALSE(UpdatePassStartedAPhase(noTester));
}

// A tester that was first identified during the job (after its restart) is
// named by what was read afterwards; what was not read stays unknown.
TEST(HistoryRecords, TheTesterComesFromBeforeElseAfter)
{
    HistoryJobRun run = AJobRun();
    // With the earlier reading emptied, serial 4711 and revision 6 can only come from run.after.
    run.before = HistoryTester{};
    const HistoryRecord found = LogJobHistoryRecord(run, HistoryJob::Report, LogJobOutcome{}, "");
    EXPECT_EQ(found.serial, 4711);
    EXPECT_EQ(found.hwRevision, 6u);
    // Only the identity is taken from the later reading. The versions before the job stay unknown
    // and are not filled in from run.after, which would claim that nothing had changed.
    EXPECT_EQ(found.before, HistoryVersions{});

    // Now neither side was read, so serial and revision have to be empty rather than 0.
    run.after = HistoryTester{};
    const HistoryRecord unknown = LogJobHistoryRecord(run, HistoryJob::Report, LogJobOutcome{}, "");
    EXPECT_FALSE(unknown.serial);
    EXPECT_FALSE(unknown.hwRevision);
}

// Runs both log jobs through the same function. A download record carries the log file and its
// size, a report record carries the report's path, and the fields of the other job stay empty.
TEST(HistoryRecords, LogDownloadsAndReports)
{
    // Builds an outcome from the few values a row needs. The defaults describe a job without a
    // failure, so successful rows give only end, size and path.
    const auto outcomeOf = [](LogJobEnd end, std::uint32_t bytes, std::string path, LogJobStep step = LogJobStep::None,
                              std::string message = "", std::string failedPath = "", std::string reason = "") {
        LogJobOutcome outcome;
        outcome.end = end;
        outcome.logBytes = bytes;
        outcome.path = std::move(path);
        outcome.failedStep = step;
        outcome.message = std::move(message);
        outcome.failedPath = std::move(failedPath);
        outcome.reason = std::move(reason);
        return outcome;
    };
    struct Case {
        const char* name;
        HistoryJob job;
        LogJobOutcome outcome;
        const char* logFile;
        // Empty means the size is not known, which is different from a log of 0 bytes.
        std::optional<std::uint64_t> bytes;
        const char* reportPath;
        const char* result;
        const char* step;
        const char* reason;
    };
    // Two rows have logBytes 0 but differ in the record: the empty log gives 0, the failed size
    // query gives no value, since the tester never named a size. Where the outcome has a message
    // and a failed path, the reason joins them as "message; path: reason"; where it has no
    // message, the reason is worded from the failed step. A relative report path gets the working
    // folder in front, so "-x/Druckbericht01.txt" becomes "/w/-x/Druckbericht01.txt".
    const Case cases[] = {
        {"download", HistoryJob::LogDownload, outcomeOf(LogJobEnd::Done, 368, "/w/t.log"), "/w/t.log", 368, "",
         "done", "", ""},
        {"empty log", HistoryJob::LogDownload, outcomeOf(LogJobEnd::NothingToDo, 0, ""), "/w/t.log", 0, "", "done",
         "", ""},
        {"size never reported", HistoryJob::LogDownload,
         outcomeOf(LogJobEnd::Failed, 0, "", LogJobStep::SizeQuery), "/w/t.log", std::nullopt, "", "failed",
         "size query", "the tester did not report the size of its log"},
        {"file not writable", HistoryJob::LogDownload,
         outcomeOf(LogJobEnd::Failed, 368, "", LogJobStep::OpenFile, "Can't open file *.log|*.bin", "/w/t.log",
                   "Permission denied"),
         "/w/t.log", 368, "", "failed", "open file", "Can't open file *.log|*.bin; /w/t.log: Permission denied"},
        {"download stopped", HistoryJob::LogDownload, outcomeOf(LogJobEnd::Stopped, 368, ""), "/w/t.log", 368, "",
         "stopped", "", "the program was closed or interrupted"},
        {"report", HistoryJob::Report, outcomeOf(LogJobEnd::Done, 368, "/fw/Druckbericht00.txt"), "", std::nullopt,
         "/fw/Druckbericht00.txt", "done", "", ""},
        {"report in a relative folder", HistoryJob::Report, outcomeOf(LogJobEnd::Done, 368, "-x/Druckbericht01.txt"),
         "", std::nullopt, "/w/-x/Druckbericht01.txt", "done", "", ""},
        {"report written, log not cleared", HistoryJob::Report,
         outcomeOf(LogJobEnd::Failed, 368, "/fw/Druckbericht00.txt", LogJobStep::ClearLog, "Can't clear LOG"), "",
         std::nullopt, "/fw/Druckbericht00.txt", "failed", "clear log", "Can't clear LOG"},
        {"report stopped reading", HistoryJob::Report, outcomeOf(LogJobEnd::Failed, 368, "", LogJobStep::ReadLog), "",
         std::nullopt, "", "failed", "read log", "the tester stopped answering during the transfer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log path is passed for reports too, and the outcome of a finished report holds 368
        // bytes; the report rows check that neither gets into the record.
        const HistoryRecord record = LogJobHistoryRecord(AJobRun(), c.job, c.outcome, "/w/t.log");
        EXPECT_EQ(record.job, c.job);
        EXPECT_EQ(record.logFile, c.logFile);
        EXPECT_EQ(record.logBytes, c.bytes);
        EXPECT_EQ(record.reportPath, c.reportPath);
        EXPECT_EQ(record.outcome, c.result);
        EXPECT_EQ(record.step, c.step);
        EXPECT_EQ(record.reason, c.reason);
        EXPECT_TRUE(record.files.empty());
        // Whatever the job, the line it makes reads back as the same record.
        EXPECT_EQ(DecodeHistoryRecord(EncodeHistoryRecord(record)), record);
    }
}

} // namespace
} // namespace tolvane
