#pragma once
// tolvane-cli's whole run: parse the command line, start up as the window
// program does (image buffers, device object), run the jobs one after the
// other on the calling thread as the window's worker's first turn would
// (reset, poll, scan, then the one job asked for), print the results and
// decide the exit status. Jobs that were not asked for do not run.
//
// Main thread only; each run serves its own tester session. The stop flag
// is the one CliSystem hands in (main's is the one its signal handler
// drops), the same for every tester of an update of several.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/HistoryJournalReader.h"
#include "common/Pacing.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"

namespace tolvane {
class HidBackend;
class HistoryJournal;
}

namespace tolvane::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // the job failed or was refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoTester = 3;
// A run that would have ended well but could not write its results to
// standard output (a closed pipe, a full disk, a closed stream): its jobs and
// records are done, the results are lost, which must not read as success.
inline constexpr int kExitOutputLost = kExitFailed;
// A stop asked for by a signal ends with this plus the signal's number, as a
// shell reports a command that the signal ended: 130 for SIGINT (Ctrl-C).
inline constexpr int kExitSignalBase = 128;
// What a job hands back when a stop ended it; RunCli makes it kExitSignalBase
// plus the signal's number. A job that ended on its own before it saw the
// stop keeps its own status.
inline constexpr int kExitStopped = -1;

// What the run takes from its surroundings; main() fills it from the real
// process, tests with their own parts.
struct CliSystem {
    HidBackend* backend = nullptr;           // empty: hidapi
    std::filesystem::path settingsFile;      // the window program's settings (read only)
    std::filesystem::path systemSettingsFile;  // the administrator's (/etc/tolvane/tolvane.conf); empty: none
    std::string trustFolder;                 // TOLVANE_PKI_DIR; empty: the administrator's trust folder
    std::string currentFolder;               // the firmware folder when none is set
    // The service history's folder; nothing: the run keeps none (tests that
    // do not look at it). Empty: there is no place for it (no HOME).
    std::optional<std::filesystem::path> historyFolder;
    // The journal the records are also sent to; nothing: none (switched off,
    // or tests that do not look at it).
    HistoryJournal* journal = nullptr;
    // Reads the records from a journal (history --journal); empty: the
    // systemd journal itself.
    std::function<JournalRecords(const JournalSource&)> readJournal;
    bool stdinIsTerminal = false;
    bool stdoutIsTerminal = false;
    bool stderrIsTerminal = false;
    // Standard output's descriptor, for read-log -, which writes the log's
    // bytes there (out is for text).
    int standardOutput = 1;
    // Escape sequences may be written to standard error (not with NO_COLOR
    // set or TERM=dumb); bars are then redrawn with a carriage return alone.
    bool escapesAllowed = true;
    std::function<bool()> waitForEnter;      // Enter on standard input: true; its end: false
    // Opens a file in the desktop's viewer; returns why it could not, or nothing.
    std::function<std::string(const std::string&)> openViewer;
    std::function<void(std::string_view)> out;  // standard output
    std::function<void(std::string_view)> err;  // standard error
    // Why a write to standard output failed (the first failure), or empty;
    // empty function: output is never lost.
    std::function<std::string()> outputLost;
    // The run's stop flag: raised for what the run does next, dropped to stop
    // it (by main's signal handler, or a test); outlives the run. Nothing:
    // the run's own, which nothing drops.
    SharedByte* keepRunning = nullptr;
    // The number of the signal that asked the run to stop (it has dropped
    // keepRunning), or 0; empty: never.
    std::function<int()> stopSignal;
    // The pauses, reply limits, clock and folders the jobs run with; each run
    // starts from this (with the permission hint not yet shown).
    RunContext run;
};

struct CliCommand;
// The firmware folder: --folder, else the window program's setting, else the
// current directory.
std::string ResolveFolder(const CliCommand& command, const CliSystem& system);

// Raises the run's keepRunning for what the run does next, unless a stop
// signal has come already (while the testers were listed, say): a stop is
// never undone.
void RaiseRunningFlag(const CliSystem& system);

// arguments: argv without the program name. Returns the exit status.
int RunCli(const std::vector<std::string>& arguments, const CliSystem& system);

// The udev hint shown when a tester is present but cannot be opened.
extern const char* const kPermissionHint;

} // namespace tolvane::cli
