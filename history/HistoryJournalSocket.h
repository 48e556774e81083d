#pragma once
// The journal's entries sent by this program itself, in journald's native
// protocol, over a socket of its own that never blocks: a send waits at most
// a short bound for room in the journal's queue and then gives up for this
// entry. libsystemd's sd_journal_sendv blocks without a limit on a journal
// that reads nothing (stopped, or overwhelmed), which would hold up a job
// that is over; a send on a helper thread with a deadline would leave that
// thread stuck for the rest of the run, one more with every record.
//
// An entry too large for one datagram goes, as libsystemd sends it, in a
// sealed memory file whose descriptor travels with an empty datagram.
//
// JournalDatagram is pure; SendThroughJournalSocket from any thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "history/HistoryJournal.h"

namespace tolvane {

inline constexpr const char* kJournalSocketPath = "/run/systemd/journal/socket";
// The longest a send waits for the journal to take an entry.
inline constexpr std::chrono::milliseconds kJournalSendWait = std::chrono::seconds(1);

// The entry's bytes: NAME=value and a line end per field; a value holding a
// line end as NAME, a line end, its length as 64-bit little-endian, the value
// and a line end.
std::vector<std::uint8_t> JournalDatagram(const JournalFields& fields);

// Sends the entry to the journal listening at socketPath: 0 when it went or
// no journal is there (no socket), else a negative errno: -ETIMEDOUT when the
// journal took nothing within wait, -ECONNREFUSED for a socket nobody
// listens on.
int SendThroughJournalSocket(const JournalFields& fields, const std::string& socketPath,
                             std::chrono::milliseconds wait);

} // namespace tolvane
