#pragma once
// The three commands that run a job after the poll and the scan, each deciding
// its lines and exit status from the outcome the job hands back. Used by
// RunCli only.
//
// Main thread (the thread that runs the jobs).

#include <string>

#include "cli/CliRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsolePanel.h"

namespace tolvane::cli {

struct JobContext {
    const CliCommand& command;
    const CliSystem& system;
    Console& console;
    ConsolePanel& panel;
    std::string folder;  // the firmware folder

    void Out(const std::string& line) const { system.out(line + "\n"); }
    // The failure in one line; returns kExitFailed.
    int Fail(const std::string& what) const;
};

int RunUpdateCommand(const JobContext& context);
int RunReadLogCommand(const JobContext& context);
int RunReportCommand(const JobContext& context);

} // namespace tolvane::cli
