#pragma once
// The one way a program keeps a service record: its line appended to the
// history file (the history of record), then the same line sent to the
// journal beside it. Neither stops or fails the job. Used by the window's
// worker and the command line; the thread that ran the job.

#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryFile.h"
#include "history/HistoryJournal.h"
#include "history/ServiceHistory.h"

namespace tolvane {

// folder: the history's folder (empty: there is none); journal: nothing when
// the journal is switched off; access: how long the file's lock is waited
// for. Returns what went wrong, each a line for standard error after the
// program's prefix, without its line end.
std::vector<std::string> KeepServiceRecord(const std::filesystem::path& folder, HistoryJournal* journal,
                                           const HistoryRecord& record, const HistoryAccess& access = {});

} // namespace tolvane
