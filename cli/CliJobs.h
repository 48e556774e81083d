#pragma once
// The three commands that run a job after the poll and the scan, each deciding
// its exit status from what the job left behind. Used by RunCli only.
//
// Main thread (the thread that runs the jobs).

#include <string>

#include "cli/CliRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsolePanel.h"
#include "cli/ExchangeRecorder.h"

namespace tolvane::cli {

struct JobContext {
    const CliCommand& command;
    const CliSystem& system;
    Console& console;
    ConsolePanel& panel;
    ExchangeRecorder& recorder;
    std::string folder;  // the firmware folder

    void Out(const std::string& line) const { system.out(line + "\n"); }
    // The failure in one line; returns kExitFailed.
    int Fail(const std::string& what) const;
};

int RunUpdateCommand(const JobContext& context);
int RunReadLogCommand(const JobContext& context);
int RunReportCommand(const JobContext& context);

// The name of a command code for failure lines ("FlashData").
std::string CommandName(std::uint8_t code);

} // namespace tolvane::cli
