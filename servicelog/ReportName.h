#pragma once
// Where a service report goes: the first free name Druckbericht00.txt ...
// Druckbericht99.txt in the firmware folder, gaps filled first.
//
// Worker thread (file system probes); FileExists and ReportPath from any thread.

#include <functional>
#include <string>

namespace tolvane {

inline constexpr unsigned kReportNumberCount = 100;

// True when a file of that path exists and can be opened for reading; the
// probe closes it again at once.
bool FileExists(const std::string& path);

// folder + "/Druckbericht%02d.txt"; number below kReportNumberCount.
std::string ReportPath(const std::string& folder, unsigned number);

enum class ReportNameOutcome {
    Found,     // path is the first free name
    AllTaken,  // all hundred names exist
    Stopped,   // keepRunning said false after a taken name
};

struct ReportName {
    ReportNameOutcome outcome;
    std::string path;  // set when Found
};

// Tries the numbers in order; after each name found taken it asks keepRunning.
ReportName FindFreeReportName(const std::string& folder, const std::function<bool()>& keepRunning);

} // namespace tolvane
