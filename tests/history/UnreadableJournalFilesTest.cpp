// Which journal files this process may not read: a readable file, one it may
// not read, an archived one, a file that is no journal, a link (not followed),
// a folder it may not list, one it may list but not search, a subfolder (not
// looked into) and a folder that is not there. As root every file is
// readable, so the check then runs in a child that has become nobody; as
// anyone else the modes alone refuse.

#include "history/UnreadableJournalFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Exit statuses of the child that are no result.
constexpr int kChildCannotDrop = 90;
constexpr int kChildCannotReach = 91;

// Readable by everyone, readable by no one but root, listable but not
// searchable: the same for root's child turned nobody and for an owner who is
// not root.
constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kReadable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read;
constexpr fs::perms kClosed = fs::perms::none;
constexpr fs::perms kListOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

struct Counts {
    std::size_t files = 0;
    std::size_t folders = 0;
    int error = 0;
};

// The check as a user who is not root: in a child that became nobody when
// this process is root, here otherwise. Nothing when the child could not
// drop its rights or reach top, the folder of every case (the reason in skip).
std::optional<Counts> CheckAsUser(const std::vector<fs::path>& folders, const fs::path& top, std::string& skip)
{
    if (::geteuid() != 0) {
        const UnreadableJournalFiles found = FindUnreadableJournalFiles(folders);
        return Counts{found.files, found.folders, found.error};
    }
    int ends[2];
    if (::pipe(ends) != 0) {
        skip = std::string("pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(kChildCannotDrop);
        }
        if (::access(top.c_str(), X_OK) != 0) {
            ::_exit(kChildCannotReach);
        }
        const UnreadableJournalFiles found = FindUnreadableJournalFiles(folders);
        const Counts counts{found.files, found.folders, found.error};
        const bool written = ::write(ends[1], &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    Counts counts;
    const ssize_t got = child > 0 ? ::read(ends[0], &counts, sizeof counts) : -1;
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        skip = std::string("fork: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildCannotDrop) {
        skip = "cannot become nobody (65534)";
        return std::nullopt;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildCannotReach) {
        skip = "nobody cannot reach " + top.string();
        return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == static_cast<ssize_t>(sizeof counts))
        << "the child's status " << status;
    return counts;
}

struct Case {
    const char* what;
    // Fills the case's folder; gives the folders to look in.
    std::function<std::vector<fs::path>(const fs::path& folder)> make;
    std::size_t files;
    std::size_t folders;
};

fs::path File(const fs::path& folder, const char* name, fs::perms mode)
{
    testing::TempFolder::WriteFile((folder / name).string(), "not read");
    fs::permissions(folder / name, mode);
    return folder / name;
}

TEST(UnreadableJournalFilesTest, FilesThisProcessMayNotReadAreCounted)
{
    testing::TempFolder temp;
    fs::permissions(temp.Path(), kOpen);
    const Case cases[] = {
        {"a readable journal file",
         [](const fs::path& f) {
             File(f, "system.journal", kReadable);
             return std::vector<fs::path>{f};
         },
         0, 0},
        {"a journal file it may not read, beside a readable one",
         [](const fs::path& f) {
             File(f, "system.journal", kClosed);
             File(f, "user-1000.journal", kReadable);
             return std::vector<fs::path>{f};
         },
         1, 0},
        {"an archived file and one an unclean end left, neither readable",
         [](const fs::path& f) {
             File(f, "system@0005f1a2b3c4d5e6-0123456789abcdef.journal", kClosed);
             File(f, "system@0005f1a2b3c4d5e6-0123456789abcdef.journal~", kClosed);
             return std::vector<fs::path>{f};
         },
         2, 0},
        {"an unreadable file that is no journal",
         [](const fs::path& f) {
             File(f, "journal.conf", kClosed);
             return std::vector<fs::path>{f};
         },
         0, 0},
        {"a link to an unreadable journal file elsewhere is not followed",
         [](const fs::path& f) {
             fs::create_directory(f / "elsewhere");
             fs::create_symlink(File(f / "elsewhere", "other.journal", kClosed), f / "link.journal");
             return std::vector<fs::path>{f};
         },
         0, 0},
        {"a folder it may not list",
         [](const fs::path& f) {
             File(f, "system.journal", kReadable);
             fs::permissions(f, kClosed);
             return std::vector<fs::path>{f};
         },
         0, 1},
        {"a folder it may list but not search: each journal file in it",
         [](const fs::path& f) {
             File(f, "system.journal", kReadable);
             File(f, "user-1000.journal", kReadable);
             File(f, "notes.txt", kReadable);
             fs::permissions(f, kListOnly);
             return std::vector<fs::path>{f};
         },
         2, 0},
        {"a subfolder is not looked into",
         [](const fs::path& f) {
             fs::create_directory(f / "remote");
             File(f / "remote", "remote-bench-a.journal", kClosed);
             return std::vector<fs::path>{f};
         },
         0, 0},
        {"a folder that is not there, and one with nothing in it",
         [](const fs::path& f) { return std::vector<fs::path>{f / "missing", f}; }, 0, 0},
        {"two folders, both counted",
         [](const fs::path& f) {
             fs::create_directory(f / "machine");
             File(f, "system.journal", kClosed);
             File(f / "machine", "system.journal", kClosed);
             fs::create_directory(f / "closed");
             fs::permissions(f / "closed", kClosed);
             return std::vector<fs::path>{f, f / "machine", f / "closed"};
         },
         2, 1},
    };
    int index = 0;
    for (const Case& one : cases) {
        const fs::path folder = temp.Path() / std::to_string(index++);
        fs::create_directory(folder);
        fs::permissions(folder, kOpen);
        const std::vector<fs::path> folders = one.make(folder);
        std::string skip;
        const std::optional<Counts> counts = CheckAsUser(folders, temp.Path(), skip);
        // Open again, so that the folder can be removed.
        for (const fs::path& each : folders) {
            std::error_code ignored;
            fs::permissions(each, kOpen, ignored);
        }
        if (!counts) {
            GTEST_SKIP() << skip;
        }
        EXPECT_EQ(counts->files, one.files) << one.what;
        EXPECT_EQ(counts->folders, one.folders) << one.what;
        EXPECT_EQ(counts->error, one.files + one.folders != 0 ? EACCES : 0) << one.what;
    }
}

TEST(UnreadableJournalFilesTest, ThisMachinesFoldersAreTheJournalsTwoPlacesAndItsOwnInEach)
{
    const std::vector<fs::path> folders = LocalJournalFolders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], "/run/log/journal");
    EXPECT_EQ(folders[1], "/var/log/journal");
    if (folders.size() > 2) {  // this machine has an id
        ASSERT_EQ(folders.size(), 4u);
        EXPECT_EQ(folders[2].parent_path(), "/run/log/journal");
        EXPECT_EQ(folders[3].parent_path(), "/var/log/journal");
        EXPECT_EQ(folders[2].filename(), folders[3].filename());
        EXPECT_EQ(folders[2].filename().string().size(), 32u) << folders[2];
    }
}

} // namespace
} // namespace tolvane
