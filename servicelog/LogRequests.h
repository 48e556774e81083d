#pragma once
// What the log download and the service report are asked to do, built by the
// front end when the technician asks (the window from its controls, the
// command line from its arguments). A job given no request only reads the
// log's size, so the front end knows whether there is a log to fetch.
//
// Plain data.

#include <string>
#include <vector>

namespace tolvane {

struct LogRequest {
    std::string path;  // the .log file the log block is appended to
    // >= 0: the block goes to this open descriptor instead (the command
    // line's standard output), which path only names; the caller keeps it.
    int descriptor = -1;
};

struct ReportRequest {
    std::string folder;                      // where the report is stored (the firmware folder)
    std::vector<std::string> templatePaths;  // where the template is looked for, in order
};

} // namespace tolvane
