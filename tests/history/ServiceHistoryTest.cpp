// Service history records: each job's fields go into one line and come back
// unchanged; lines that are not records are refused.

#include "history/ServiceHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The common part of the records below, with values that are easily confused side by side:
// modules[0] is read as 100, flash[12] is read as 0, and the other modules are left unset. A coder
// that treated 0 as unknown would not return the same record.
HistoryRecord Base(HistoryJob job)
{
    HistoryRecord record;
    record.time = HistoryTime(1'796'200'000);
    record.program = HistoryProgram::Window;
    record.job = job;
    record.serial = -1;  // serial word 0xFFFFFFFF, as "status" shows it
    record.hwRevision = 6;
    record.before.bootloader = 250;
    record.before.modules[0] = 100;
    record.before.flash[12] = 0;  // read, and 0
    // Copied after all versions are set, so a test that wants a difference changes only the one
    // field.
    record.after = record.before;
    record.outcome = "done";
    return record;
}

TEST(ServiceHistory, EachJobsRecordGoesIntoOneLineAndComesBack)
{
    HistoryRecord update = Base(HistoryJob::Update);
    update.files = {{"bootloader", "/fw/a.bos", 8204, 0xDEADBEEF, ""}, {"flash.frd", "/fw/b.frd", 6152, 7, ""}};
    update.completed = {"bootloader", "flash.frd"};
    update.after.bootloader = 260;
    HistoryRecord failed = Base(HistoryJob::Update);
    failed.files = {{"flash.fls", "/fw/x.fls", 6152, 1, "CN=Vendor,O=Vendor"}};
    failed.outcome = "failed";
    failed.step = "FlashData";
    failed.reason = "the tester did not answer";
    failed.after = HistoryVersions{};  // not read after the pass
    failed.serial.reset();
    failed.hwRevision.reset();
    HistoryRecord log = Base(HistoryJob::LogDownload);
    log.program = HistoryProgram::CommandLine;
    log.logFile = "/home/t/service \"1\".log";
    log.logBytes = 368;
    HistoryRecord report = Base(HistoryJob::Report);
    report.reportPath = "/fw/Druckbericht00.txt";

    for (const HistoryRecord& record : {update, failed, log, report}) {
        const std::string line = EncodeHistoryRecord(record);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const std::optional<HistoryRecord> back = DecodeHistoryRecord(line);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, record);
    }
    EXPECT_EQ(update.time, "2026-12-02T08:26:40Z");
    EXPECT_TRUE(Contains(EncodeHistoryRecord(update),
                         R"({"format_version":1,"time":"2026-12-02T08:26:40Z","program":"window","job":"update","serial":-1,)"
                         R"("hw_revision":6,"before":{"bootloader":250,"modules":[100,null,)"))
        << EncodeHistoryRecord(update);
    EXPECT_TRUE(Contains(EncodeHistoryRecord(update),
                         R"("files":[{"target":"bootloader","name":"/fw/a.bos","size":8204,"checksum":3735928559},)"
                         R"({"target":"flash.frd","name":"/fw/b.frd","size":6152,"checksum":7}],)"
                         R"("completed":["bootloader","flash.frd"],"outcome":"done","step":null,"reason":null})"));
    EXPECT_TRUE(Contains(EncodeHistoryRecord(failed), R"("checksum":1,"signer":"CN=Vendor,O=Vendor"})"));
    EXPECT_TRUE(Contains(EncodeHistoryRecord(failed), R"("serial":null,"hw_revision":null,)"));
    EXPECT_TRUE(Contains(EncodeHistoryRecord(failed), R"("after":{"bootloader":null,)"));
    EXPECT_TRUE(Contains(EncodeHistoryRecord(failed),
                         R"("outcome":"failed","step":"FlashData","reason":"the tester did not answer"})"));
    EXPECT_TRUE(Contains(EncodeHistoryRecord(log), R"("log_file":"/home/t/service \"1\".log","bytes":368,)"));
    EXPECT_TRUE(Contains(EncodeHistoryRecord(report), R"("report":"/fw/Druckbericht00.txt","outcome")"));
}

TEST(ServiceHistory, LinesThatAreNotRecordsAreRefused)
{
    const std::string valid = EncodeHistoryRecord(Base(HistoryJob::Report));
    // Checked first, so that the refusal of the torn half below is due to the cut and not to the
    // record.
    ASSERT_TRUE(DecodeHistoryRecord(valid));
    // After the torn line and the array come an unknown job, an unknown program, a missing time
    // and a missing outcome. The last two name layout 2, and layout 1 as text instead of a number.
    const std::string refused[] = {
        valid.substr(0, valid.size() / 2),  // torn
        "[]",
        R"({"time":"2026-12-02T08:26:40Z","program":"window","job":"reboot","outcome":"done"})",
        R"({"time":"2026-12-02T08:26:40Z","program":"robot","job":"report","outcome":"done"})",
        R"({"program":"window","job":"report","outcome":"done"})",
        R"({"time":"2026-12-02T08:26:40Z","program":"window","job":"report"})",
        // A layout this program does not know.
        R"({"format_version":2,"time":"2026-12-02T08:26:40Z","program":"window","job":"report","outcome":"done"})",
        R"({"format_version":"1","time":"2026-12-02T08:26:40Z","program":"window","job":"report","outcome":"done"})",
    };
    for (const std::string& line : refused) {
        EXPECT_FALSE(DecodeHistoryRecord(line)) << line;
    }
    // Values out of range read as not known; unknown members are passed over;
    // a record without "format_version" (written before it was there) is of layout 1.
    const std::optional<HistoryRecord> odd = DecodeHistoryRecord(
        R"({"time":"t","program":"window","job":"report","outcome":"done","serial":4294967295,)"
        R"("hw_revision":-1,"before":{"bootloader":4294967296,"modules":[1,2]},"later":{"x":[1]}})");
    // The record is accepted although single values are unusable. The serial is a signed 32-bit
    // value, so 4294967295 is out of range and is not wrapped round to -1; the bootloader's
    // 4294967296 is one past the largest 32-bit number. The time "t" shows that its text is not
    // checked as a date.
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->serial);
    EXPECT_FALSE(odd->hwRevision);
    EXPECT_FALSE(odd->before.bootloader);
    // A module array with only two entries is accepted, and its entries keep their positions.
    EXPECT_EQ(odd->before.modules[1], 2u);
}

} // namespace
} // namespace tolvane
