#pragma once
// The service records read back from a systemd journal: this machine's own,
// or journal files collected from other benches (what systemd-journal-remote
// writes). Entries are matched on the records' MESSAGE_ID; each gives the
// record's line as the history file holds it and the bench it came from.
//
// Any thread; every call opens and closes its own journal.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/UnreadableJournalFiles.h"

namespace tolvane {

// A record's line longer than this is cut by the reader (and then is no
// record): far beyond what any record holds.
inline constexpr std::size_t kJournalRecordMaxBytes = 1024 * 1024;

// Where to read: a folder of journal files, the files themselves, or (both
// empty) this machine's journal.
struct JournalSource {
    std::filesystem::path directory;
    std::vector<std::filesystem::path> files;
};

struct JournalRecordEntry {
    std::string line;   // TOLVANE_RECORD: the record as the history file holds it
    std::string bench;  // _HOSTNAME: the machine that kept it; empty when the entry has none
    std::uint64_t realtimeMicroseconds = 0;  // when the journal took it
};

struct JournalRecords {
    std::vector<JournalRecordEntry> entries;  // in the journal's order
    std::size_t withoutRecord = 0;            // entries with our MESSAGE_ID but no TOLVANE_RECORD
    std::string error;                        // why the journal could not be read; empty when it could
    // This machine's journal only: the files it has and this process may not
    // read, which libsystemd leaves out without an error.
    UnreadableJournalFiles unreadable;
};

JournalRecords ReadJournalRecords(const JournalSource& source);

} // namespace tolvane
