#pragma once
// The tester as the service history records it: serial number, hardware
// revision and versions from what the last identity refresh produced. A value
// whose panel text is "Unbekannt" was not read and is recorded as such.
//
// The thread that runs the session's jobs, between jobs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "device/TesterSession.h"
#include "history/ServiceHistory.h"

namespace tolvane {

struct HistoryTester {
    std::optional<std::int32_t> serial;
    std::optional<std::uint32_t> hwRevision;
    HistoryVersions versions;
};

HistoryTester TesterAsRead(const TesterSession& session);

// What the history needs around a job's outcome.
struct HistoryJobRun {
    std::string time;  // when the job ended, as HistoryTime gives it
    HistoryProgram program = HistoryProgram::CommandLine;
    HistoryTester before;  // as read before the job
    HistoryTester after;   // as the job's last identity refresh left it
    // A relative path in the outcome (a firmware folder typed as one) is
    // recorded from here, so the history names the file wherever it is read.
    std::filesystem::path workingFolder;
};

// Before a job: the session's tester as read so far.
HistoryJobRun BeginHistoryRun(const TesterSession& session, HistoryProgram program);
// After it: the tester as the job's last refresh left it, the time now and
// the working folder.
void EndHistoryRun(const TesterSession& session, HistoryJobRun& run);

} // namespace tolvane
