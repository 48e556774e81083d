#pragma once
// What "history" prints: the service history's records as a table for people
// (oldest first, newest last) or as one JSON document, one record per line.
// Pure; any thread.

#include <string>
#include <vector>

#include "history/ServiceHistory.h"

namespace tolvane::cli {

// A header and one line per record, ending in a newline; a line saying so
// when there are none.
std::string FormatHistoryText(const std::vector<HistoryRecord>& records);

// The document's member that holds the records.
inline constexpr const char* kHistoryRecordsKey = "records";

// {"format_version":1,"records":[ and the records as the history file holds
// them, one per line, then ]}.
std::string FormatHistoryJson(const std::vector<HistoryRecord>& records);

// The same for records gathered from several benches: benches[i] is the
// machine records[i] came from (empty: not known). The table has a BENCH
// column after the time (the name escaped); each JSON record ends with the
// member "bench".
std::string FormatBenchHistoryText(const std::vector<HistoryRecord>& records, const std::vector<std::string>& benches);
std::string FormatBenchHistoryJson(const std::vector<HistoryRecord>& records, const std::vector<std::string>& benches);

} // namespace tolvane::cli
