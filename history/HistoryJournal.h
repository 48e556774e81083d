#pragma once
// Every service history record also goes to the systemd journal, as one
// structured entry, so a workshop can gather the records of all its benches
// with systemd-journal-upload and systemd-journal-remote. The file stays the
// history of record; the journal gets a copy beside it, and nothing about the
// job depends on it: a journal that takes nothing holds a send up a second
// at most, and the record is kept in the file all the same.
//
// HistoryJournalFields is pure. A HistoryJournal may be used from any thread
// (the window's worker, the command line's main thread).

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/ServiceHistory.h"

namespace tolvane {

// The MESSAGE_ID of every service record: journalctl MESSAGE_ID=... finds them.
inline constexpr const char* kHistoryMessageId = "9d25b0746e2d4ea5b83df53b634dea39";

// The names of the entry's own fields, for the reader as for the writer.
inline constexpr const char* kJournalMessageIdField = "MESSAGE_ID";
inline constexpr const char* kJournalRecordField = "TOLVANE_RECORD";
inline constexpr const char* kJournalHostField = "_HOSTNAME";

// An entry's field: an upper-case name and its value.
struct JournalField {
    std::string name;
    std::string value;
    friend bool operator==(const JournalField&, const JournalField&) = default;
};
using JournalFields = std::vector<JournalField>;

// The entry for a record whose line (as written to the history file) is line:
// MESSAGE_ID, a one-line MESSAGE, PRIORITY (info when done, warning
// otherwise), SYSLOG_IDENTIFIER (tolvane or tolvane-cli), then the TOLVANE_
// fields a collector matches on, TOLVANE_RECORD last. A value that was not
// read leaves its field out.
JournalFields HistoryJournalFields(const HistoryRecord& record, std::string_view line);

// Sends one entry: 0 when it went (or there is no journal socket at all),
// else a negative errno.
using JournalSend = std::function<int(const JournalFields&)>;
// To this machine's journal, waiting at most kJournalSendWait
// (history/HistoryJournalSocket.h).
int SendToSystemJournal(const JournalFields& fields);

// The journal one program sends its records to.
class HistoryJournal {
public:
    explicit HistoryJournal(JournalSend send) : send_(std::move(send)) {}

    // Sends the record's entry. Without a journal nothing happens. A send that
    // fails gives, the first time only, the text for standard error after the
    // program's prefix ("the service record was not sent to the journal:
    // ..."); every other call gives an empty text.
    std::string Send(const HistoryRecord& record, std::string_view line);

private:
    JournalSend send_;
    std::atomic<bool> failureSaid_{false};  // a failed send has been told once
};

} // namespace tolvane
