// The service history's file: where it lives, whole-line appends that two
// processes may make at once, a torn last line, and the move of the older
// half once the file passes its bound.

#include "history/HistoryFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "history/ServiceHistory.h"
#include "tests/history/HistoryTestLines.h"
#include "tests/support/ImageFiles.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Line(int writer, int number, std::size_t size = 40) { return testing::HistoryTestLine(writer, number, size); }

HistoryAccess Bound(std::uint64_t rotateBytes)
{
    HistoryAccess access;
    access.rotateBytes = rotateBytes;
    return access;
}

// Appends and says why it failed, or nothing.
std::string Append(const fs::path& folder, const std::string& line, std::uint64_t rotateBytes = kHistoryRotateBytes)
{
    const HistoryAppend append = AppendHistoryLine(folder, line, Bound(rotateBytes));
    return append.written && append.problem.empty() ? std::string() : "not written or not moved: " + append.problem;
}

TEST(HistoryFile, FolderFollowsXdgRules)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/state", "/home/t", "/state/tolvane"},
        {"", "/home/t", "/home/t/.local/state/tolvane"},
        {"relative", "/home/t", "/home/t/.local/state/tolvane"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryFolderFrom(c.xdg, c.home), fs::path(c.expected)) << c.xdg << " | " << c.home;
    }
}

TEST(HistoryFile, AppendsWholeLinesAndSkipsATornLastLine)
{
    testing::ImageFolder root;
    const fs::path folder = root.Path() / "state" / "tolvane";  // created on the first append
    EXPECT_TRUE(ReadHistoryLines(folder).lines.empty());
    EXPECT_TRUE(ReadHistoryLines(folder).notes.empty()) << "no history yet is no problem";

    ASSERT_EQ(Append(folder, Line(0, 1)), "");
    ASSERT_EQ(Append(folder, Line(0, 2)), "");
    EXPECT_EQ(ReadText(folder / kHistoryFileName), Line(0, 1) + "\n" + Line(0, 2) + "\n");

    // A crash in the middle of a write leaves part of a line.
    const std::string torn = Line(0, 3).substr(0, 10);
    std::ofstream(folder / kHistoryFileName, std::ios::app) << torn;
    HistoryLines read = ReadHistoryLines(folder);
    EXPECT_EQ(read.lines, (std::vector<std::string>{Line(0, 1), Line(0, 2)}));
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_NE(read.notes[0].find("incomplete"), std::string::npos) << read.notes[0];
    EXPECT_FALSE(read.readFailed);

    // The next record starts on a line of its own; the fragment stays a line
    // of its own that is no record.
    ASSERT_EQ(Append(folder, Line(0, 4)), "");
    read = ReadHistoryLines(folder);
    EXPECT_EQ(read.lines, (std::vector<std::string>{Line(0, 1), Line(0, 2), torn, Line(0, 4)}));
    EXPECT_TRUE(read.notes.empty());
}

TEST(HistoryFile, AnUnwritableHistorySaysWhy)
{
    testing::ImageFolder root;
    const fs::path blocked = root.Path() / "file";
    std::ofstream(blocked) << "x";
    const HistoryAppend append = AppendHistoryLine(blocked / "tolvane", Line(0, 1));
    EXPECT_FALSE(append.written);
    const std::string& problem = append.problem;
    EXPECT_NE(problem.find("cannot create"), std::string::npos) << problem;
    EXPECT_NE(problem.find("Not a directory"), std::string::npos) << problem;
}

TEST(HistoryFile, OlderHalfMovesAwayPastTheBound)
{
    testing::ImageFolder root;
    const fs::path folder = root.Path();
    constexpr std::uint64_t kBound = 1000;
    std::vector<std::string> written;
    int n = 0;
    while (!fs::exists(folder / kOlderHistoryFileName)) {
        written.push_back(Line(0, ++n, 100));
        ASSERT_EQ(Append(folder, written.back(), kBound), "");
        ASSERT_LT(n, 100);
    }
    EXPECT_LE(fs::file_size(folder / kHistoryFileName), kBound);
    EXPECT_EQ(ReadHistoryLines(folder).lines, written) << "older generation first, nothing lost, nothing twice";
    const std::string older = ReadText(folder / kOlderHistoryFileName);
    EXPECT_GE(static_cast<std::size_t>(std::count(older.begin(), older.end(), '\n')), written.size() / 2)
        << "the older half";

    // One older generation only: the next move replaces it.
    const std::string firstOlder = ReadText(folder / kOlderHistoryFileName);
    while (ReadText(folder / kOlderHistoryFileName) == firstOlder) {
        written.push_back(Line(0, ++n, 100));
        ASSERT_EQ(Append(folder, written.back(), kBound), "");
        ASSERT_LT(n, 200);
    }
    const std::vector<std::string> kept = ReadHistoryLines(folder).lines;
    ASSERT_LT(kept.size(), written.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), written.end() - static_cast<std::ptrdiff_t>(kept.size())))
        << "the newest records, in order";
}

TEST(HistoryFile, AHistoryFoundFarPastItsBoundIsBroughtUnderItByTheNextAppend)
{
    testing::ImageFolder root;
    const fs::path folder = root.Path();
    constexpr std::uint64_t kBound = 1000;
    std::vector<std::string> written;
    std::string text;
    for (int n = 0; text.size() < 10 * kBound; ++n) {  // as if copied in from elsewhere
        written.push_back(Line(0, n, 100));
        text += written.back() + "\n";
    }
    std::ofstream(folder / kHistoryFileName, std::ios::binary) << text;
    written.push_back(Line(0, static_cast<int>(written.size()), 100));
    ASSERT_EQ(Append(folder, written.back(), kBound), "");
    EXPECT_LE(fs::file_size(folder / kHistoryFileName), kBound);
    EXPECT_EQ(ReadHistoryLines(folder).lines, written) << "older generation first, nothing lost, nothing twice";
}

// Whether each writer's records in lines are its first ones, each once, in
// order: what a reader may see while nothing is dropped; else what is wrong.
std::string EachWriterInOrder(const std::vector<std::string>& lines, std::size_t lineSize)
{
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        const int writer = line.starts_with("{\"w\":1,") ? 1 : 0;
        if (line != Line(writer, next[writer], lineSize)) {
            return "expected record " + std::to_string(next[writer]) + " of writer " + std::to_string(writer) +
                   ", read " + line.substr(0, 20);
        }
        ++next[writer];
    }
    return {};
}

// Two processes append at once, long lines (past what a pipe writes whole)
// and a move of the older half among them, while this one reads: every record
// arrives whole, once, with no empty line, and every read sees each writer's
// records so far, none twice, none missing.
TEST(HistoryFile, TwoProcessesAppendingAtOnceLeaveOnlyWholeLines)
{
    testing::ImageFolder root;
    const fs::path folder = root.Path();
    constexpr int kRecords = 150;
    constexpr std::size_t kLineSize = 5000;
    // One move of the older half during the run, never a second: the bound
    // lies above two thirds of everything written.
    constexpr std::uint64_t kBound = 2 * kRecords * (kLineSize + 1) * 2 / 3 + kLineSize * 4;
    pid_t children[2] = {};
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0) {
            int failures = 0;
            for (int i = 0; i < kRecords; ++i) {
                failures += Append(folder, Line(writer, i, kLineSize), kBound).empty() ? 0 : 1;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    std::string readProblem;
    for (int running = 2; running > 0;) {
        const HistoryLines read = ReadHistoryLines(folder);
        if (readProblem.empty() && !read.notes.empty()) {
            readProblem = read.notes[0];
        }
        if (readProblem.empty()) {
            readProblem = EachWriterInOrder(read.lines, kLineSize);
        }
        for (pid_t& child : children) {
            int status = 0;
            if (child != 0 && ::waitpid(child, &status, WNOHANG) == child) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                child = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(readProblem, "") << "a read while the others appended";
    ASSERT_TRUE(fs::exists(folder / kOlderHistoryFileName)) << "the bound was passed once";
    const HistoryLines read = ReadHistoryLines(folder);
    EXPECT_TRUE(read.notes.empty());
    EXPECT_EQ(EachWriterInOrder(read.lines, kLineSize), "");
    EXPECT_EQ(read.lines.size(), 2u * kRecords);
    const std::string raw = ReadText(folder / kOlderHistoryFileName) + ReadText(folder / kHistoryFileName);
    EXPECT_EQ(raw.find("\n\n"), std::string::npos) << "an empty line";
    EXPECT_NE(raw.front(), '\n') << "an empty first line";
}

} // namespace
} // namespace tolvane
