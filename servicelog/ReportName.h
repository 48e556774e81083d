#pragma once
// Where a service report goes: the first of Druckbericht00.txt ...
// Druckbericht99.txt in the firmware folder that nothing stands under, gaps
// filled first. A name is taken by creating its file exclusively, so whatever
// already exists under a name (a report of any mode, a link, dangling or not,
// a folder, a pipe) is skipped without being opened, followed or emptied, and
// no other process can take the name between the choice and the write.
//
// Worker thread (file system calls); ReportPath from any thread.

#include <functional>
#include <system_error>
#include <string>

#include "common/FileDescriptor.h"

namespace tolvane {

inline constexpr unsigned kReportNumberCount = 100;

// folder + "/Druckbericht%02d.txt"; number below kReportNumberCount.
std::string ReportPath(const std::string& folder, unsigned number);

enum class ReportNameOutcome {
    Created,   // path names a new, empty file, open for writing in file
    NoneFree,  // all hundred names exist, or the folder takes no new file
    Stopped,   // keepRunning said false after a taken name
};

struct ReportName {
    ReportNameOutcome outcome;
    std::string path;     // set when Created
    FileDescriptor file;  // open when Created
    // Why no name or no whole file could be had, in the system's words: set
    // when the folder took no new file (NoneFree) or, by WriteReportFile, when
    // the report did not reach the disk; empty when all names are taken.
    std::string reason;
};

// Tries the numbers in order; after each name found taken it asks keepRunning.
ReportName CreateReportFile(const std::string& folder, const std::function<bool()>& keepRunning);

} // namespace tolvane
