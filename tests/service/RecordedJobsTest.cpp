// The window's jobs and the service history: a download is recorded once it
// has taken the technician's request (not while its size query keeps failing),
// and a history that cannot be written is said on standard error only.

#include "service/RecordedJobs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "service/JournalSwitch.h"
#include "history/HistoryFile.h"
#include "common/XdgFolders.h"
#include "device/Commands.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TesterFixture.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class RecordedJobsTest : public testing::TesterFixture {
protected:
    void SetUp() override
    {
        TesterFixture::SetUp();
        ASSERT_TRUE(Connect());
        running.Raise();
        setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
        setenv(kJournalVariable, "0", 1);
        panel.SetTexts([&](PanelValues& v) { v.m_LogPath = folder.File("service.log"); });
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        unsetenv(kJournalVariable);
        TesterFixture::TearDown();
    }
    std::vector<HistoryRecord> Kept() const
    {
        std::vector<HistoryRecord> records;
        for (const std::string& line : ReadHistoryLines(folder.Path() / "state" / kProgramFolderName).lines) {
            records.push_back(DecodeHistoryRecord(line).value_or(HistoryRecord{}));
        }
        return records;
    }

    testing::TempFolder folder;
};

TEST_F(RecordedJobsTest, ADownloadIsRecordedOnceItTookTheRequest)
{
    tester.SetLog(std::vector<std::uint8_t>(10, 0x41));
    RecordedLogDownload(run, panel, panel);  // asked for nothing: the size is read, nothing is done
    EXPECT_TRUE(Kept().empty());

    requests.log.Raise();
    tester.InjectFault(command::ReadLogSize, 1, tester::Fault::WrongEcho);
    RecordedLogDownload(run, panel, panel);  // the size is unknown: the request waits for the next cycle
    EXPECT_TRUE(requests.log.IsRaised());
    EXPECT_TRUE(Kept().empty());

    RecordedLogDownload(run, panel, panel);
    const std::vector<HistoryRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].program, HistoryProgram::Window);
    EXPECT_EQ(kept[0].job, HistoryJob::LogDownload);
    EXPECT_EQ(kept[0].logFile, folder.File("service.log"));
    EXPECT_EQ(kept[0].logBytes, 10u);
    EXPECT_EQ(kept[0].outcome, "done");
}

TEST(KeepWindowRecord, AnUnwritableHistoryIsSaidOnStandardErrorOnly)
{
    testing::TempFolder root;
    const fs::path blocked = root.Write("file", "x");
    HistoryRecord record;
    record.time = "2026-12-16T09:00:00Z";
    record.outcome = "done";
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    KeepWindowRecord(blocked / kProgramFolderName, nullptr, record, err);
    KeepWindowRecord(fs::path(), nullptr, record, err);  // neither XDG_STATE_HOME nor HOME
    std::rewind(err);
    std::string text;
    for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) {
        text += static_cast<char>(c);
    }
    std::fclose(err);
    const std::string prefix = "tolvane: the service history was not written: ";
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_NE(text.find("Not a directory\n" + prefix + kNoHistoryPlace + "\n"), std::string::npos) << text;
}

} // namespace
} // namespace tolvane
