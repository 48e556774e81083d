/*
 * Encodes a record once and hands that same line to the history file and then to the journal,
 * collecting the problems of both.
 */
#include "history/RecordKeeping.h"

#include "history/HistoryFile.h"

namespace tolvane {

std::vector<std::string> KeepServiceRecord(const std::filesystem::path& folder, HistoryJournal* journal,
                                           const HistoryRecord& record, const HistoryAccess& access)
{
    const std::string line = EncodeHistoryRecord(record);
    std::vector<std::string> problems;
    if (std::string problem = KeepHistoryRecord(folder, line, access); !problem.empty()) {
        problems.push_back(std::move(problem));
    }
    // Tried even when the file reported a problem, so a call can return two entries.
    if (journal != nullptr) {
        if (std::string problem = journal->Send(record, line); !problem.empty()) {
            problems.push_back(std::move(problem));
        }
    }
    return problems;
}

} // namespace tolvane
