#pragma once
// tolvane-cli's command line, parsed into one command. Pure; main thread.
//
//   tolvane-cli [-q|-v] [--json] [--folder DIR] [-y] [--wait SECONDS] [--tester SELECTOR] COMMAND [ARGS]
//     list [--watch]
//     status
//     update [--all [--watch]] [--auto] [--bootloader] [--program] [--flash MODULE]
//     read-log FILE       (- for standard output)
//     report [--open]
//     check
//     history [--serial N] [--since DATE] [--journal [--directory DIR | --file FILE...]]
// The global options may also follow the command; "--" ends the options.
// As getopt_long takes them: short options bundle (-qy), a long option may be
// shortened to a beginning no other one has (--verb), and a value follows
// after "=" or as the next word. Every command and option is a row of a table
// (CommandLine.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/TesterSelector.h"

namespace tolvane::cli {

inline constexpr unsigned kMaxWaitSeconds = 24 * 60 * 60;
// read-log's FILE that means standard output.
inline constexpr const char* kStandardOutputFile = "-";

enum class CommandKind { Help, Version, List, Status, Update, ReadLog, Report, Check, History };

// How much goes to standard error besides errors and results.
enum class Verbosity {
    Quiet,    // -q: no progress
    Normal,   // progress bars (lines off a terminal)
    Verbose,  // -v: also each step and the count of exchanges with the tester
};

struct CliCommand {
    CommandKind kind = CommandKind::Help;
    std::optional<std::string> folder;  // --folder DIR
    bool yes = false;                   // --yes: answer the bootloader's prompt at once
    bool requireSigned = false;         // --require-signed: only signed firmware images count
    unsigned waitSeconds = 0;           // --wait: how long to wait for a tester held elsewhere
    std::optional<TesterSelector> tester;  // --tester: the tester the command talks to (the first given)
    // update only: --tester given more than once, each in the order given.
    std::vector<TesterSelector> testers;
    bool all = false;  // update --all: every attached tester

    // The command talks to a tester (and so serves one chosen tester).
    bool TalksToTester() const
    {
        return kind == CommandKind::Status || kind == CommandKind::Update || kind == CommandKind::ReadLog ||
               kind == CommandKind::Report;
    }

    Verbosity verbosity = Verbosity::Normal;
    bool json = false;  // --json: the result as one JSON document on standard output

    // list --watch: a line per change on the bus until a stop; update --all
    // --watch: the update station, every tester served once per arrival.
    bool watch = false;

    // update: "Auto mode" and the three rows ticked for "Update:". No option
    // at all means autoMode.
    bool autoMode = false;
    bool bootloader = false;
    bool program = false;
    std::optional<unsigned> flashModule;  // 0..12: ticked and selected in the flash list

    std::string logFile;  // read-log FILE; kStandardOutputFile: standard output
    bool open = false;    // report --open

    std::optional<std::int32_t> serial;  // history --serial N: as "status" shows it (4294967295 is -1)
    std::string since;                   // history --since DATE: "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SSZ"
    // history --journal: the records from the systemd journal, this machine's
    // or that in --directory DIR or in --file FILE (may be given again).
    bool journal = false;
    std::string journalDirectory;
    std::vector<std::string> journalFiles;

    // update: several testers at once (--all, or --tester more than once).
    bool UpdatesSeveral() const { return kind == CommandKind::Update && (all || testers.size() > 1); }
    bool ServesArrivals() const { return kind == CommandKind::Update && all && watch; }

    // update: a row was ticked, so "Update:" is pressed.
    bool RowsTicked() const { return bootloader || program || flashModule.has_value(); }
};

struct ParsedCommandLine {
    std::optional<CliCommand> command;
    std::string error;  // the usage error, when command is empty
};

// argv without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help prints, in the technician's language, at most 80 columns wide.
std::string HelpText();

} // namespace tolvane::cli
