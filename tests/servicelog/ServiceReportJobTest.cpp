#include "service/CycleRequests.h"
#include "servicelog/ServiceReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "device/Commands.h"
#include "servicelog/LogDownload.h"
#include "servicelog/LogReadLoop.h"
#include "servicelog/ReportDate.h"
#include "servicelog/ReportName.h"
#include "servicelog/ReportTemplate.h"
#include "tests/servicelog/ServiceLogJobFixture.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::time_t kReportMoment = 1'781'573'426;  // 16.06.2026 01:30:26 UTC
// The date line as it stands in the finished report: its three CRs have each become CR LF.
const std::string kDateLine = "16.06.2026    01:30:26\r\n\r\n\r\n";

// A record with header length h, kind and subkind, and the body.
Bytes Record(std::uint8_t h, std::uint8_t kind, std::uint8_t subkind, const std::string& body)
{
    // Needs h of at least 5, since bytes 3 and 4 are written without a check.
    Bytes r(h, 0);
    r[0] = h;
    const std::size_t l = h + body.size();
    r[1] = static_cast<std::uint8_t>(l & 0xFF);
    r[2] = static_cast<std::uint8_t>(l >> 8);
    r[3] = kind;
    r[4] = subkind;
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

Bytes Join(std::initializer_list<Bytes> records)
{
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}


// Root reads any file whatever its mode. While this guard lives, file modes
// count for the calling thread as for anyone else: the capabilities that
// override them leave its effective set (they stay permitted and come back).
class FileModesApply {
public:
    FileModesApply()
    {
        // Process id 0 in the header means the calling thread. If the call fails, lowered_ stays
        // false and the destructor changes nothing.
        if (syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Both capability numbers are below 32, so their bits lie in the first of the two
        // structures.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~FileModesApply()
    {
        if (lowered_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    FileModesApply(const FileModesApply&) = delete;
    FileModesApply& operator=(const FileModesApply&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface passes 64-bit sets as two structures of 32 bits each.
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// What stands under a name: its kind, mode, link target and contents.
std::string Describe(const std::string& path)
{
    struct stat status {};
    // lstat looks at the link itself. With stat a dangling link would count as nothing, and a link
    // to a file as that file.
    if (lstat(path.c_str(), &status) != 0) {
        return "nothing";
    }
    // The mode is printed in decimal, so 0700 reads 448; it only has to compare equal before and
    // after.
    const std::string mode = std::to_string(status.st_mode & 07777);
    if (S_ISLNK(status.st_mode)) {
        return "link to " + std::filesystem::read_symlink(path).string();
    }
    if (S_ISDIR(status.st_mode)) {
        return "folder " + mode + (std::filesystem::is_empty(path) ? " empty" : " not empty");
    }
    // The contents of a pipe are left out, because opening one to read would wait for a writer.
    if (S_ISFIFO(status.st_mode)) {
        return "pipe " + mode;
    }
    return "file " + mode + " " + testing::TempFolder::ReadFile(path);
}

// Every entry below a folder, described.
std::string DescribeAll(const std::string& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries.push_back(entry.path().string() + ": " + Describe(entry.path().string()));
    }
    // Directory iteration has no fixed order; sorting makes two descriptions of the same folder
    // equal.
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const std::string& e : entries) all += e + "\n";
    return all;
}

class ServiceReportJobTest : public testing::ServiceLogJobFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it connects the tester, raises the running flag and sets the
        // program folder.
        ServiceLogJobFixture::SetUp();
        panel.SetTexts([&](PanelValues& v) {
            v.m_FirmwareFolder = firmware.Path();
            v.m_LogPath = program.File("service.log");
        });
        panel.Run().reportClock = [] { return kReportMoment; };
        // In place of the user's configuration folder and /etc/tolvane.
        panel.Run().templateFolders = std::vector<std::filesystem::path>{userConfig.Path(), systemConfig.Path()};
        if (const char* tz = std::getenv("TZ")) savedZone_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
        // Notes the progress text at the moment of each pause. A text that is shown only for the
        // length of a pause is gone when the job returns and could not be checked otherwise.
        panel.Run().pacer = [this](Milliseconds pause) {
            pauses.push_back(pause);
            textsDuringPause.push_back(ProgressText());
        };
    }
    void TearDown() override
    {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        ServiceLogJobFixture::TearDown();
    }

    void WriteTemplate(const std::string& bytes) const { program.Write("Template4Druckbericht.txt", bytes); }
    void Request(const Bytes& log)
    {
        tester.SetLog(log);
        requests.report.Raise();
    }
    std::string ProgressText() const { return panel.Text(&PanelValues::m_LogProgressText); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : panel.messages) texts.push_back(m.text);
        return texts;
    }
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(firmware.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder firmware;
    testing::TempFolder userConfig;
    testing::TempFolder systemConfig;
    // Runs parallel to pauses: entry i is the text shown during pause i.
    std::vector<std::string> textsDuringPause;

private:
    std::optional<std::string> savedZone_;
};

TEST_F(ServiceReportJobTest, BuildsStoresOpensAndClears)
{
    WriteTemplate("Werkstatt\r\nBericht\r\n"s + '\0' + "not used");
    const Bytes log = Join({
        Record(6, 4, 7, "Gepr|uft: Stra~e\r"),
        Record(6, 9, 7, std::string(400, 'x')),     // another kind, skipped whole
        Record(5, 4, 7, "H=5"),                      // too short a header
        Record(6, 4, 7, ""),                         // H = 6, L = 6
        Record(8, 4, 7, "A\0B \xE1|\xE1|~|x\r"s),   // zero byte kept, bar forms
    });
    Request(log);
    const LogJobOutcome outcome = CycleServiceReport(session, requests, programFolder, panel, panel);

    EXPECT_EQ(outcome.end, LogJobEnd::Done);
    EXPECT_EQ(outcome.logBytes, log.size());
    EXPECT_EQ(outcome.path, firmware.File("Druckbericht00.txt"));
    const std::string expected = kDateLine + "Werkstatt\r\n\nBericht\r\n\n" + "Geprueft: Strasse\r\n" +
                                 "A\0B ae|ae|ss|x\r\n"s;
    ASSERT_EQ(Reports(), std::vector<std::string>{"Druckbericht00.txt"});
    EXPECT_EQ(firmware.Read("Druckbericht00.txt"), expected);
    EXPECT_EQ(panel.opened, std::vector<std::string>{firmware.File("Druckbericht00.txt")});
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(tester.LogClears(), 1u);
    EXPECT_EQ(tester.CommandCodes().back(), command::ClearLog);
    EXPECT_FALSE(requests.report.IsRaised());
    EXPECT_FALSE(session.LogAvailable.IsRaised());  // the report reads the size itself
    EXPECT_EQ(textsDuringPause, std::vector<std::string>{"Fertig"});
    EXPECT_EQ(pauses, std::vector<Milliseconds>{Milliseconds{500}});
    EXPECT_EQ(ProgressText(), "");
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 0);
}

TEST_F(ServiceReportJobTest, TemplateAndRecordsAreEachOptional)
{
    // No text records: date line and template.
    WriteTemplate("T\r");
    Request(Record(6, 1, 1, "log only"));
    CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_EQ(firmware.Read("Druckbericht00.txt"), kDateLine + "T\r\n");

    // No template: the message once, then date line and records.
    std::filesystem::remove(program.File("Template4Druckbericht.txt"));
    Request(Record(6, 4, 7, "R"));
    CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Can't open for read Template4Druckbericht.txt  file"});
    EXPECT_EQ(firmware.Read("Druckbericht01.txt"), kDateLine + "R");
}

TEST_F(ServiceReportJobTest, TemplateComesFromTheFirstFolderThatHasOne)
{
    struct Case {
        bool besideProgram, inUserConfig, inSystemConfig;
        std::string expected;
    };
    const Case cases[] = {
        {true, true, true, "beside"},
        {false, true, true, "user"},
        {false, false, true, "system"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::pair<const testing::TempFolder*, bool> folders[] = {
            {&program, c.besideProgram}, {&userConfig, c.inUserConfig}, {&systemConfig, c.inSystemConfig}};
        const char* const texts[] = {"beside", "user", "system"};
        for (std::size_t i = 0; i < std::size(folders); ++i) {
            std::filesystem::remove(folders[i].first->File("Template4Druckbericht.txt"));
            if (folders[i].second) {
                folders[i].first->Write("Template4Druckbericht.txt", texts[i]);
            }
        }
        Request(Record(6, 4, 7, "R"));
        CycleServiceReport(session, requests, programFolder, panel, panel);
        const std::string name = "Druckbericht0" + std::to_string(number++) + ".txt";
        EXPECT_EQ(firmware.Read(name), kDateLine + c.expected + "R");
    }
    EXPECT_TRUE(Messages().empty());
    // The paths tried, in order, as the command line names them.
    EXPECT_EQ(ReportTemplatePaths(programFolder, panel.Run()),
              (std::vector<std::string>{program.File("Template4Druckbericht.txt"), userConfig.File("Template4Druckbericht.txt"),
                                        systemConfig.File("Template4Druckbericht.txt")}));
}

// An installed program's folder holds no technician's template: it is not
// looked in. A build tree or a copied program is.
TEST(ReportTemplateTest, SkipsTheFolderOfAnInstalledProgram)
{
    // The test is on whole folder names, so "/usrx/bin/" does not pass for "/usr". An unknown,
    // empty folder is not taken for a system one.
    const struct {
        const char* folder;
        bool system;
    } cases[] = {
        {"/usr/bin/", true},
        {"/usr/local/bin/", true},
        {"/bin/", true},
        {"/sbin/", true},
        {"/home/me/tolvane/build/cli/", false},
        {"/opt/tolvane/", false},
        {"/usrx/bin/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(IsSystemProgramFolder(c.folder), c.system);
    }
}

TEST_F(ServiceReportJobTest, FillsTheFirstGapAmongReportNames)
{
    firmware.Write("Druckbericht00.txt", "zero");
    firmware.Write("Druckbericht02.txt", "two");
    Request(Record(6, 4, 7, "new"));
    CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_EQ(firmware.Read("Druckbericht01.txt"), kDateLine + "new");
    EXPECT_EQ(firmware.Read("Druckbericht02.txt"), "two");
}

TEST_F(ServiceReportJobTest, NoUsableNameKeepsTheLog)
{
    const Bytes log = Record(6, 4, 7, "text");
    // All hundred names taken; then a folder that does not exist.
    WriteTemplate("");
    for (unsigned n = 0; n < kReportNumberCount; ++n) firmware.Write(ReportPath("", n).substr(1), "x");
    Request(log);
    const LogJobOutcome allTaken = CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_EQ(allTaken.failedStep, LogJobStep::FindName);
    EXPECT_EQ(allTaken.failedPath, panel.FirmwareFolder());
    EXPECT_EQ(allTaken.reason, "Druckbericht00.txt to Druckbericht99.txt all exist");

    panel.SetText(&PanelValues::m_FirmwareFolder, firmware.File("missing"));
    Request(log);
    const LogJobOutcome outcome = CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_EQ(outcome.end, LogJobEnd::Failed);
    EXPECT_EQ(outcome.failedStep, LogJobStep::FindName);
    EXPECT_EQ(outcome.message, "Can't open Druckbericht - file");
    EXPECT_EQ(outcome.path, "");
    EXPECT_EQ(outcome.failedPath, firmware.File("missing"));
    EXPECT_EQ(outcome.reason, std::generic_category().message(ENOENT));

    EXPECT_EQ(Messages(), (std::vector<std::string>{"Can't open Druckbericht - file", "Can't open Druckbericht - file"}));
    EXPECT_TRUE(panel.opened.empty());
    EXPECT_EQ(tester.Log(), log);
    EXPECT_EQ(tester.LogClears(), 0u);
    EXPECT_EQ(ProgressText(), "");
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 0);
}

// Whatever already stands under Druckbericht00.txt is left exactly as it is,
// is not followed out of the folder, and cannot hold the job up: the report
// goes to Druckbericht01.txt, and the log is cleared only once it is there.
TEST_F(ServiceReportJobTest, WhateverStandsUnderTheFirstNameIsLeftAsItIs)
{
    WriteTemplate("");
    testing::TempFolder outside;
    outside.Write("kept.txt", "not a report");
    const std::string outsideBefore = DescribeAll(outside.Path());
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"a report that cannot be read",
         [](const std::string& path) {
             testing::TempFolder::WriteFile(path, "old report");
             chmod(path.c_str(), 0200);
         }},
        {"a dangling link", [&](const std::string& path) { EXPECT_EQ(symlink(outside.File("new.txt").c_str(), path.c_str()), 0); }},
        {"a link to a file", [&](const std::string& path) { EXPECT_EQ(symlink(outside.File("kept.txt").c_str(), path.c_str()), 0); }},
        {"a folder", [](const std::string& path) { mkdir(path.c_str(), 0700); }},
        {"a pipe", [](const std::string& path) { mkfifo(path.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        panel.SetText(&PanelValues::m_FirmwareFolder, folder.Path());
        const std::string first = folder.File("Druckbericht00.txt");
        c.make(first);
        const std::string firstBefore = Describe(first);
        ASSERT_NE(firstBefore, "nothing");
        panel.opened.clear();
        const unsigned clearsBefore = tester.LogClears();
        Request(Record(6, 4, 7, "report"));

        // On the job's own thread, so that a job stuck in an open cannot
        // hang the test: the pipe is then opened from here to let it go.
        std::packaged_task<void()> job([this] {
            const FileModesApply modes;
            CycleServiceReport(session, requests, programFolder, panel, panel);
        });
        std::future<void> done = job.get_future();
        std::thread worker(std::move(job));
        const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!returned) {
            close(open(first.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        }
        worker.join();
        EXPECT_TRUE(returned) << "the job did not return";

        EXPECT_EQ(Describe(first), firstBefore);
        EXPECT_EQ(DescribeAll(outside.Path()), outsideBefore);
        const bool written = folder.Read("Druckbericht01.txt") == kDateLine + "report";
        EXPECT_TRUE(written);
        EXPECT_EQ(panel.opened, std::vector<std::string>{folder.File("Druckbericht01.txt")});
        EXPECT_EQ(tester.LogClears() - clearsBefore, written ? 1u : 0u);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(ServiceReportJobTest, BrokenOrStoppedTransferWritesNothing)
{
    const Bytes log = Record(6, 4, 7, std::string(194, 'a'));  // 200 bytes
    Request(log);
    tester.InjectFault(command::ReadLogChunk, 2, tester::Fault::NoReply);
    EXPECT_EQ(CycleServiceReport(session, requests, programFolder, panel, panel).failedStep, LogJobStep::ReadLog);
    EXPECT_EQ(ProgressText(), "31%");  // kept as it was
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 31);

    Request(log);
    running.Clear();
    EXPECT_EQ(CycleServiceReport(session, requests, programFolder, panel, panel).end, LogJobEnd::Stopped);
    EXPECT_EQ(ProgressText(), "");  // a stop resets the progress
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 0);

    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(panel.opened.empty());
    EXPECT_EQ(tester.Log(), log);
    EXPECT_EQ(tester.LogClears(), 0u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ServiceReportJobTest, FailedClearKeepsProgressAndLog)
{
    WriteTemplate("");
    panel.SetText(&PanelValues::m_LogProgressText, "earlier");
    const Bytes log = Record(6, 4, 7, "short");
    Request(log);
    tester.InjectFault(command::ClearLog, 1, tester::Fault::NoReply);
    const LogJobOutcome outcome = CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_EQ(outcome.end, LogJobEnd::Failed);
    EXPECT_EQ(outcome.failedStep, LogJobStep::ClearLog);
    EXPECT_EQ(outcome.message, "Can't clear LOG");
    EXPECT_EQ(outcome.path, firmware.File("Druckbericht00.txt"));  // written and opened
    EXPECT_EQ(Messages(), std::vector<std::string>{"Can't clear LOG"});
    EXPECT_EQ(panel.opened.size(), 1u);
    EXPECT_EQ(ProgressText(), "earlier");  // a single chunk never shows a percentage
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 100);
    EXPECT_EQ(tester.Log(), log);
}

TEST_F(ServiceReportJobTest, RequestHandling)
{
    // The size query fails: the request stays.
    Request(Record(6, 4, 7, "x"));
    tester.InjectFault(command::ReadLogSize, 1, tester::Fault::NoReply);
    EXPECT_EQ(CycleServiceReport(session, requests, programFolder, panel, panel).failedStep, LogJobStep::SizeQuery);
    EXPECT_TRUE(requests.report.IsRaised());

    // Too large for the buffer: refused with a message, nothing read.
    tester.SetReportedLogSize(kLogBufferSize + 1);
    CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_FALSE(requests.report.IsRaised());
    EXPECT_EQ(Messages(), std::vector<std::string>{"LOG too large"});
    EXPECT_EQ(tester.CommandCount(command::ReadLogChunk), 0u);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ServiceReportJobTest, DownloadFirstInTheSameCycleLeavesAnEmptyLog)
{
    WriteTemplate("T");
    const Bytes log = Record(6, 4, 7, "x");
    Request(log);
    requests.log.Raise();
    CycleLogDownload(session, requests, panel, panel);
    const LogJobOutcome outcome = CycleServiceReport(session, requests, programFolder, panel, panel);
    EXPECT_EQ(outcome.end, LogJobEnd::NothingToDo);
    EXPECT_EQ(outcome.logBytes, 0u);
    EXPECT_EQ(program.Read("service.log").substr(0, log.size()), std::string(log.begin(), log.end()));
    EXPECT_FALSE(requests.report.IsRaised());
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace tolvane
