#pragma once
// tolvane-cli's whole run: parse the command line, start up as the window
// program does (image buffers, device object), run the jobs one after the
// other on the calling thread as the window's worker would (reset, poll with
// RefreshRequest raised, scan, then the one job asked for), print the results
// and decide the exit status. Jobs that were not asked for do not run.
//
// Main thread only; uses the process-wide ServiceState and pdevice, so one run
// at a time.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Pacing.h"

namespace tolvane {
class HidBackend;
}

namespace tolvane::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // the job failed or was refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoTester = 3;

// How often progress is sampled: the window timer's period.
inline constexpr Milliseconds kProgressInterval{100};

// What the run takes from its surroundings; main() fills it from the real
// process, tests with their own parts.
struct CliSystem {
    HidBackend* backend = nullptr;           // empty: hidapi
    std::filesystem::path settingsFile;      // the window program's settings (read only)
    std::string currentFolder;               // the firmware folder when none is set
    bool stdinIsTerminal = false;
    bool stderrIsTerminal = false;
    std::function<bool()> waitForEnter;      // Enter on standard input: true; its end: false
    // Opens a file in the desktop's viewer; returns why it could not, or nothing.
    std::function<std::string(const std::string&)> openViewer;
    std::function<void(std::string_view)> out;  // standard output
    std::function<void(std::string_view)> err;  // standard error
    Milliseconds progressInterval = kProgressInterval;
};

// arguments: argv without the program name. Returns the exit status.
int RunCli(const std::vector<std::string>& arguments, const CliSystem& system);

// The udev hint shown when a tester is present but cannot be opened.
extern const char* const kPermissionHint;

} // namespace tolvane::cli
