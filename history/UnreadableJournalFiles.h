#pragma once
// Which of this machine's journal files this process has no permission to
// read. libsystemd skips such a file without a word (sd_journal_open still
// succeeds), so without this check a user outside the journal's groups sees
// an empty history where records exist.
//
// Looks at the listed folders only, each one's own journal files
// ("*.journal", and "*.journal~" as an unclean end leaves them): no
// subfolder, and no link in a folder is followed. A folder or file that is
// not there is no gap (no persistent journal, a file rotated away meanwhile).
//
// Any thread; reads the file system, opens no journal.

#include <cstddef>
#include <filesystem>
#include <vector>

namespace tolvane {

// Where the journal daemon keeps the volatile and the persistent journal.
inline constexpr const char* kRuntimeJournalFolder = "/run/log/journal";
inline constexpr const char* kPersistentJournalFolder = "/var/log/journal";

struct UnreadableJournalFiles {
    std::size_t files = 0;    // journal files this process may not read
    std::size_t folders = 0;  // folders it may not list: their files are not counted
    int error = 0;            // errno of the first refusal; 0 when there is none

    bool Any() const { return files != 0 || folders != 0; }
};

// The folders that this machine's journal (sd_journal_open with
// SD_JOURNAL_LOCAL_ONLY) is read from: each of the two above and, in each,
// the folder named by this machine's id (only the two when the id cannot be
// read).
std::vector<std::filesystem::path> LocalJournalFolders();

UnreadableJournalFiles FindUnreadableJournalFiles(const std::vector<std::filesystem::path>& folders);

} // namespace tolvane
