// The service history's file where others got there first: links, FIFOs and
// folders planted at its names, a lock held by another program, a disk that
// fills up while the older records move. Nothing is followed, nothing waits
// without a bound, and a move either happens whole or leaves both files.

#include "history/HistoryFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/history/HistoryTestLines.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A planted FIFO would block an open for good: past this the process ends
// (SIGALRM), failing the test instead of hanging it.
constexpr unsigned kHangDeadlineSeconds = 60;
constexpr std::uint64_t kBound = 1000;
constexpr std::size_t kLineSize = 100;

class HangGuard {
public:
    HangGuard() { ::alarm(kHangDeadlineSeconds); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

std::string Line(int number) { return testing::HistoryTestLine(0, number, kLineSize); }

HistoryAccess Access(std::uint64_t rotateBytes = kBound, std::chrono::milliseconds lockWait = kHistoryLockWait)
{
    HistoryAccess access;
    access.rotateBytes = rotateBytes;
    access.lockWait = lockWait;
    return access;
}

// Appends records numbered from `from` until just below the bound; the next
// one crosses it. Returns the lines written.
std::vector<std::string> FillBelowBound(const fs::path& folder, std::uint64_t bound, int from = 0)
{
    std::vector<std::string> lines;
    std::uint64_t size = fs::exists(folder / kHistoryFileName) ? fs::file_size(folder / kHistoryFileName) : 0;
    for (int n = from; size + kLineSize + 1 <= bound; ++n) {
        lines.push_back(Line(n));
        const HistoryAppend append = AppendHistoryLine(folder, lines.back(), Access(bound));
        EXPECT_TRUE(append.written && append.problem.empty()) << append.problem;
        size += kLineSize + 1;
    }
    return lines;
}

enum class Planted { Link, Fifo, Folder };

const char* KindText(Planted kind)
{
    switch (kind) {
    case Planted::Link: return "symbolic link";
    case Planted::Fifo: return "FIFO";
    case Planted::Folder: return "folder";
    }
    return "";
}

void Plant(const fs::path& at, Planted kind, const fs::path& foreign)
{
    fs::remove(at);
    switch (kind) {
    case Planted::Link: fs::create_symlink(foreign, at); break;
    case Planted::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << std::strerror(errno); break;
    case Planted::Folder: fs::create_directory(at); break;
    }
}

bool StillPlanted(const fs::path& at, Planted kind)
{
    const fs::file_status status = fs::symlink_status(at);
    switch (kind) {
    case Planted::Link: return fs::is_symlink(status);
    case Planted::Fifo: return fs::is_fifo(status);
    case Planted::Folder: return fs::is_directory(status);
    }
    return false;
}

TEST(HistoryFileSafety, ThingsPlantedAtItsNamesAreNeitherFollowedNorWaitedOn)
{
    struct Row {
        const char* name;
        bool recordWritten;  // the append puts its record in
        bool moved;          // and moves the older half away
        bool readable;       // history reads it
    };
    const Row rows[] = {
        {kHistoryFileName, false, false, false},
        {kOlderHistoryFileName, true, false, false},
        {kHistoryLockName, false, false, false},
        // The names the move's new files once had: now unique names are
        // created, so what sits at the old ones is left alone.
        {"history.jsonl.1.tmp", true, true, true},
        {"history.jsonl.tmp", true, true, true},
    };
    const HangGuard guard;
    for (const Row& row : rows) {
        for (const Planted kind : {Planted::Link, Planted::Fifo, Planted::Folder}) {
            SCOPED_TRACE(std::string(row.name) + " is a " + KindText(kind));
            const testing::TempFolder root;
            const fs::path folder = root.Path() / "tolvane";
            const fs::path foreign = root.Write("foreign.txt", "someone else's file\n");
            fs::create_directory(folder);
            std::vector<std::string> lines = FillBelowBound(folder, kBound);
            Plant(folder / row.name, kind, foreign);
            const std::string before =
                fs::is_regular_file(fs::symlink_status(folder / kHistoryFileName))
                    ? testing::TempFolder::ReadFile(folder / kHistoryFileName) : std::string();

            const HistoryAppend append = AppendHistoryLine(folder, Line(99), Access());
            EXPECT_EQ(append.written, row.recordWritten) << append.problem;
            if (row.recordWritten) {
                lines.push_back(Line(99));
            }
            if (!row.recordWritten || !row.moved) {
                EXPECT_NE(append.problem.find(KindText(kind)), std::string::npos) << append.problem;
                EXPECT_NE(append.problem.find(row.name), std::string::npos) << append.problem;
            } else {
                EXPECT_EQ(append.problem, "");
            }
            EXPECT_EQ(fs::exists(fs::symlink_status(folder / kOlderHistoryFileName)) &&
                          fs::is_regular_file(fs::symlink_status(folder / kOlderHistoryFileName)),
                      row.moved);
            if (row.recordWritten && !row.moved) {
                EXPECT_EQ(testing::TempFolder::ReadFile(folder / kHistoryFileName), before + Line(99) + "\n")
                    << "the history as it was, and the record";
            }
            EXPECT_EQ(testing::TempFolder::ReadFile(foreign), "someone else's file\n");
            EXPECT_TRUE(StillPlanted(folder / row.name, kind));

            const HistoryLines read = ReadHistoryLines(folder, Access());
            EXPECT_EQ(read.readFailed, !row.readable);
            if (row.readable) {
                EXPECT_EQ(read.lines, lines);
            } else {
                ASSERT_FALSE(read.notes.empty());
                EXPECT_NE(read.notes.back().find(row.name), std::string::npos) << read.notes.back();
            }
        }
    }
}

TEST(HistoryFileSafety, AFolderThatIsALinkIsRefused)
{
    const testing::TempFolder root;
    fs::create_directory(root.Path() / "elsewhere");
    fs::create_directory_symlink(root.Path() / "elsewhere", root.Path() / "tolvane");
    const HistoryAppend append = AppendHistoryLine(root.Path() / "tolvane", Line(0), Access());
    EXPECT_FALSE(append.written);
    EXPECT_NE(append.problem.find("symbolic link"), std::string::npos) << append.problem;
    EXPECT_TRUE(fs::is_empty(root.Path() / "elsewhere"));
    EXPECT_TRUE(ReadHistoryLines(root.Path() / "tolvane", Access()).readFailed);
}

void DoNothing(int) {}

// Another process holds the lock and keeps it until the pipe closes.
class LockHolder {
public:
    explicit LockHolder(const fs::path& lockFile)
    {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
            const char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &byte, 1);
            ::close(release_[1]);
            char ignored = 0;
            (void)!::read(release_[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char byte = 0;
        holding_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        ::close(release_[1]);
        if (child_ > 0) {
            ::waitpid(child_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool Holding() const { return holding_; }

private:
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
    bool holding_ = false;
};

TEST(HistoryFileSafety, ALockHeldByAnotherProgramSkipsTheRecordInBoundedTime)
{
    const testing::TempFolder root;
    const fs::path folder = root.Path();
    ASSERT_EQ(AppendHistoryLine(folder, Line(0), Access()).problem, "");
    const HangGuard guard;
    {
        const LockHolder holder(folder / kHistoryLockName);
        ASSERT_TRUE(holder.Holding());

        // The short wait runs out.
        HistoryAppend append = AppendHistoryLine(folder, Line(1), Access(kBound, 50ms));
        EXPECT_FALSE(append.written);
        EXPECT_NE(append.problem.find("history.lock is held by another program"), std::string::npos)
            << append.problem;
        const std::string said = KeepHistoryRecord(folder, Line(1), Access(kBound, 50ms));
        EXPECT_TRUE(said.starts_with("the service history was not written: ")) << said;
        const HistoryLines read = ReadHistoryLines(folder, Access(kBound, 50ms));
        EXPECT_TRUE(read.readFailed);
        ASSERT_EQ(read.notes.size(), 1u);
        EXPECT_NE(read.notes[0].find("history.lock is held by another program"), std::string::npos);

        // A stop ends a long wait at once, as does a signal.
        HistoryAccess stopped = Access(kBound, 24h);
        stopped.stopRequested = [] { return true; };
        append = AppendHistoryLine(folder, Line(1), stopped);
        EXPECT_FALSE(append.written);
        EXPECT_NE(append.problem.find("stopped while waiting"), std::string::npos) << append.problem;

        struct sigaction action {};
        action.sa_handler = DoNothing;  // no SA_RESTART, as the command line's stop handler
        struct sigaction previous {};
        ::sigaction(SIGALRM, &action, &previous);
        // Again and again, so that one arrives during the wait however late it starts.
        const itimerval often{{0, 20000}, {0, 20000}};
        ::setitimer(ITIMER_REAL, &often, nullptr);
        append = AppendHistoryLine(folder, Line(1), Access(kBound, 24h));
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous, nullptr);
        EXPECT_FALSE(append.written);
        EXPECT_NE(append.problem.find("stopped while waiting"), std::string::npos) << append.problem;
    }
    EXPECT_EQ(ReadHistoryLines(folder, Access()).lines, std::vector<std::string>{Line(0)}) << "nothing skipped got in";
    // Free again: the next record goes in. A stop asked for by then does not
    // keep it out, as the lock is free at the first try.
    HistoryAccess stopped = Access();
    stopped.stopRequested = [] { return true; };
    EXPECT_EQ(AppendHistoryLine(folder, Line(2), stopped).problem, "");
    EXPECT_EQ(ReadHistoryLines(folder, Access()).lines, (std::vector<std::string>{Line(0), Line(2)}));
}

// Appends records from `from` until one returns a problem or `limit` were
// written; gives that append's outcome and adds what went in to lines.
HistoryAppend AppendUntilAProblem(const fs::path& folder, std::vector<std::string>& lines, int from, int limit,
                                  std::uint64_t bound)
{
    for (int n = from; n < from + limit; ++n) {
        HistoryAppend append = AppendHistoryLine(folder, Line(n), Access(bound));
        if (append.written) {
            lines.push_back(Line(n));
        }
        if (!append.problem.empty() || !append.written) {
            return append;
        }
    }
    return {true, {}};
}

TEST(HistoryFileSafety, AFailedMoveIsTriedAgainOnlyAfterAnotherTenthOfTheBound)
{
    const testing::TempFolder root;
    const fs::path folder = root.Path();
    // A tenth of it is about five records.
    constexpr std::uint64_t kRetryBound = 5000;
    constexpr std::size_t kRecordsPerTenth = kRetryBound / kHistoryRotateRetryParts / (kLineSize + 1);
    std::vector<std::string> lines = FillBelowBound(folder, kRetryBound);
    fs::create_directory(folder / kOlderHistoryFileName);  // no move can replace it

    // The record that crossed the bound is in, and said so.
    const std::string said = KeepHistoryRecord(folder, Line(100), Access(kRetryBound));
    lines.push_back(Line(100));
    EXPECT_TRUE(said.starts_with("the service history was written, but cannot move the older records")) << said;
    EXPECT_NE(said.find("folder"), std::string::npos) << said;
    const std::size_t atFailure = lines.size();
    HistoryAppend append = AppendUntilAProblem(folder, lines, 200, 2 * kRecordsPerTenth, kRetryBound);
    EXPECT_TRUE(append.written);
    EXPECT_NE(append.problem.find("folder"), std::string::npos) << "tried again: " << append.problem;
    EXPECT_GE(lines.size() - atFailure, kRecordsPerTenth) << "quiet appends between two tries";

    fs::remove(folder / kOlderHistoryFileName);
    append = AppendUntilAProblem(folder, lines, 300, 2 * kRecordsPerTenth, kRetryBound);
    EXPECT_TRUE(append.written && append.problem.empty()) << append.problem;
    EXPECT_TRUE(fs::is_regular_file(folder / kOlderHistoryFileName)) << "moved at the next try";
    EXPECT_EQ(ReadHistoryLines(folder, Access(kRetryBound)).lines, lines);
}

// Makes this process's mounts its own and puts a tmpfs of `size` at folder;
// empty when it worked, else why not.
std::string MountSmallTmpfs(const fs::path& folder, const char* size)
{
    if (::geteuid() != 0) {
        return "needs root to mount a tmpfs (in a private mount namespace)";
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("no private mount namespace: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    return {};
}

// Fills the file system with a file, then frees `room` bytes of it again.
void FillLeaving(const fs::path& filler, std::size_t room)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    off_t size = 0;
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        size += static_cast<off_t>(block.size());
    }
    ASSERT_GT(size, static_cast<off_t>(room));
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(room)), 0);
    ::close(fd);
}

TEST(HistoryFileSafety, ADiskFullDuringTheMoveLeavesBothFilesAsTheyWere)
{
    const testing::TempFolder root;
    const std::string skip = MountSmallTmpfs(root.Path(), "256k");
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } const unmount{root.Path()};
    const fs::path folder = root.Path() / "tolvane";
    constexpr std::uint64_t kBigBound = 64000;
    const auto append = [&folder](int n) { return AppendHistoryLine(folder, Line(n), Access(kBigBound)); };

    std::vector<std::string> lines = FillBelowBound(folder, kBigBound);
    const std::string older = "{\"older\":1}\n";
    testing::TempFolder::WriteFile((folder / kOlderHistoryFileName).string(), older);
    // Room for a few records, not for the moved halves.
    FillLeaving(root.Path() / "filler", 4 * 4096);
    const std::string before = testing::TempFolder::ReadFile(folder / kHistoryFileName);

    int n = 1000;
    HistoryAppend result;
    while (result = append(n), result.written && result.problem.empty()) {
        lines.push_back(Line(n++));
        ASSERT_LT(n, 1010);
    }
    ASSERT_TRUE(result.written) << result.problem;
    lines.push_back(Line(n++));
    EXPECT_NE(result.problem.find("No space left on device"), std::string::npos) << result.problem;
    EXPECT_EQ(testing::TempFolder::ReadFile(folder / kOlderHistoryFileName), older) << "older generation untouched";
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{kHistoryFileName, kOlderHistoryFileName, kHistoryLockName}))
        << "no new file left behind";
    std::vector<std::string> expected{"{\"older\":1}"};
    expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(ReadHistoryLines(folder, Access(kBigBound)).lines, expected) << "each record once";

    // Not tried again on the next append: it goes in without a word.
    result = append(n);
    EXPECT_TRUE(result.written && result.problem.empty()) << result.problem;
    lines.push_back(Line(n++));

    // With room again, the next try moves the older half.
    fs::remove(root.Path() / "filler");
    while (result = append(n), result.written && result.problem.empty() &&
                                   fs::file_size(folder / kHistoryFileName) > kBigBound) {
        lines.push_back(Line(n++));
        ASSERT_LT(n, 1100);
    }
    ASSERT_TRUE(result.written && result.problem.empty()) << result.problem;
    lines.push_back(Line(n++));
    EXPECT_EQ(ReadHistoryLines(folder, Access(kBigBound)).lines, lines) << "moved: the older generation replaced";
}

} // namespace
} // namespace tolvane
