// Reading the service records back from journal files as systemd-journal-remote
// writes them (made here from the journal's export format by that program
// itself): only our MESSAGE_ID, the record and the host name of each entry,
// from a folder or from files; a place that cannot be read is said.

#include "history/HistoryJournalReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "history/HistoryJournal.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace tolvane {
namespace {

// Debian's systemd-journal-remote package puts it here.
constexpr const char* kJournalRemote = "/lib/systemd/systemd-journal-remote";
constexpr const char* kBootId = "7169055559154bec81b1b4816f5743a5";

using Entry = std::vector<std::pair<std::string, std::string>>;

// One entry in the journal export format; every field in its binary form, so
// any value (a line end, a NUL) goes in as it is.
std::string Exported(const Entry& entry)
{
    std::string text;
    for (const auto& [name, value] : entry) {
        if (name.rfind("__", 0) == 0) {
            text += name + "=" + value + "\n";  // the entry's own times: text only
            continue;
        }
        text += name + "\n";
        std::uint64_t size = value.size();
        for (int i = 0; i < 8; ++i) {
            text += static_cast<char>((size >> (8 * i)) & 0xff);  // little-endian, as the format says
        }
        text += value + "\n";
    }
    return text + "\n";
}

Entry Ours(std::uint64_t realtime, const std::string& host, const std::string& record)
{
    return {{"__REALTIME_TIMESTAMP", std::to_string(realtime)},
            {"__MONOTONIC_TIMESTAMP", std::to_string(realtime)},
            {"_BOOT_ID", kBootId},
            {"_HOSTNAME", host},
            {"MESSAGE_ID", kHistoryMessageId},
            {"MESSAGE", "report done"},
            {"TOLVANE_RECORD", record}};
}

class HistoryJournalReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access(kJournalRemote, X_OK) != 0) {
            GTEST_SKIP() << kJournalRemote << " is missing (scripts/setup.sh installs systemd-journal-remote)";
        }
    }
    // A journal file of these entries, as systemd-journal-remote writes it.
    std::filesystem::path JournalFile(const std::string& name, const std::vector<Entry>& entries)
    {
        std::string text;
        for (const Entry& entry : entries) {
            text += Exported(entry);
        }
        const std::filesystem::path exported = folder.Write(name + ".export", text);
        std::filesystem::create_directories(folder.Path() / "collected");
        const std::string output = "--output=" + (folder.Path() / "collected" / (name + ".journal")).string();
        char* const argv[] = {const_cast<char*>(kJournalRemote), const_cast<char*>(output.c_str()),
                              const_cast<char*>(exported.c_str()), nullptr};
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, kJournalRemote, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "systemd-journal-remote: " << status;
        return folder.Path() / "collected" / (name + ".journal");
    }

    testing::TempFolder folder;
};

TEST_F(HistoryJournalReaderTest, OurEntriesWithTheirBenchFromAFolderOrFiles)
{
    Entry foreign = Ours(1'797'441'690'000'100, "bench-a", "{}");
    foreign[4].second = "ec387f577b844b8fa948f33cad9a75e6";  // another program's message
    Entry withoutRecord = Ours(1'797'441'690'000'200, "bench-a", "");
    withoutRecord.pop_back();
    Entry withoutHost = Ours(1'797'441'690'000'300, "", "{\"line\":\"a\\nb\"}");
    withoutHost.erase(withoutHost.begin() + 3);
    const std::filesystem::path a = JournalFile(
        "bench-a", {Ours(1'797'441'690'000'000, "bench-a", "{\"a\":1}"), foreign, withoutRecord, withoutHost});
    const std::filesystem::path b = JournalFile("bench-b", {Ours(1'797'441'690'000'050, "bench-b", "{\"b\":2}")});

    const JournalRecords fromFolder = ReadJournalRecords({folder.Path() / "collected", {}});
    ASSERT_EQ(fromFolder.error, "");
    EXPECT_EQ(fromFolder.withoutRecord, 1u);
    std::vector<std::pair<std::string, std::string>> got;
    for (const JournalRecordEntry& entry : fromFolder.entries) {
        got.emplace_back(entry.bench, entry.line);
    }
    std::sort(got.begin(), got.end());  // the order across files is the command's business
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"", "{\"line\":\"a\\nb\"}"}, {"bench-a", "{\"a\":1}"}, {"bench-b", "{\"b\":2}"}}));

    const JournalRecords fromFile = ReadJournalRecords({{}, {b}});
    ASSERT_EQ(fromFile.error, "");
    ASSERT_EQ(fromFile.entries.size(), 1u);
    EXPECT_EQ(fromFile.entries[0].line, "{\"b\":2}");
    EXPECT_EQ(fromFile.entries[0].realtimeMicroseconds, 1'797'441'690'000'050u);
}

TEST_F(HistoryJournalReaderTest, APlaceThatCannotBeReadIsSaid)
{
    const JournalRecords missing = ReadJournalRecords({folder.Path() / "missing", {}});
    EXPECT_EQ(missing.error, "cannot open the journal in " + (folder.Path() / "missing").string() +
                                 ": No such file or directory");
    const JournalRecords notAJournal = ReadJournalRecords({{}, {folder.Write("x.journal", "not a journal")}});
    EXPECT_NE(notAJournal.error, "") << "a file that is no journal";
    EXPECT_TRUE(notAJournal.entries.empty());
}

} // namespace
} // namespace tolvane
