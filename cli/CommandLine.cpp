#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <string_view>

#include "cli/ModuleNames.h"

namespace tolvane::cli {

const char* const kUsage =
    "Usage: tolvane-cli [--folder DIR] [--yes] [--wait SECONDS] [--tester SELECTOR] COMMAND [ARGS]\n"
    "  list [--json]        every attached tester, one line each: its serial number, hardware\n"
    "                       revision and bootloader version as it reports them (nothing else is\n"
    "                       sent to it), its hidraw node and USB port path; a tester that another\n"
    "                       program holds shows that program instead of its identity\n"
    "  status [--json]      poll the tester once (full identity) and scan the folder once, then print\n"
    "                       the tester's identity and, for the bootloader, each of the 16 program\n"
    "                       modules and each of the 13 flash modules, the tester's version beside\n"
    "                       the image file's and whether the tester's is older\n"
    "  update [--auto] [--bootloader] [--program] [--flash MODULE]\n"
    "                       poll, scan and run one update pass: --auto as \"Auto mode\" ticked; each\n"
    "                       row option as that row ticked together with a press of \"Update:\";\n"
    "                       MODULE is 0..12 or the flash extension (fls, bmw, ...), selected in the\n"
    "                       flash list; no option at all means --auto\n"
    "  read-log FILE        download the tester's log and append it to FILE as one block\n"
    "  report [--open]      build the service report in the firmware folder and print its path;\n"
    "                       --open also opens it in the desktop's viewer\n"
    "  check [--json]       without a tester: for each image slot (the bootloader and program under\n"
    "                       both hardware patterns) the file the scan would take, its size, checksum\n"
    "                       verdict and versions, the files that lose to it, and the files that match\n"
    "                       no slot; exit 1 when a file the scan would take is not valid\n"
    "  history [--json] [--serial N] [--since DATE]\n"
    "                       the service history that the window and this command keep of every\n"
    "                       update, log download and report, oldest first; only the tester with\n"
    "                       serial number N, only records from DATE (YYYY-MM-DD, UTC) on; kept in\n"
    "                       $XDG_STATE_HOME/tolvane/history.jsonl (default ~/.local/state/tolvane)\n"
    "  history --journal [--directory DIR | --file FILE...] [--json] [--serial N] [--since DATE]\n"
    "                       the records as the systemd journal holds them: this machine's, or the\n"
    "                       journal files in DIR or FILE (collected from several benches by\n"
    "                       systemd-journal-remote), in time order, with the bench (host name)\n"
    "                       each came from\n"
    "\n"
    "  --folder DIR         the firmware folder (default: FirmFileFolder of the window program's\n"
    "                       settings, else the current directory)\n"
    "  --yes                answer the old bootloader's \"Achtung\" prompt without a keyboard: after\n"
    "                       the bootloader update of a tester whose bootloader is older than 2.06,\n"
    "                       unplug it and plug it in again when asked; the command waits up to\n"
    "                       2 minutes for it to leave and come back (a countdown on standard error)\n"
    "                       and fails if it does not. Without --yes, on a terminal, press Enter\n"
    "                       once the tester is plugged in again.\n"
    "  --wait SECONDS       when another program holds the tester, wait up to SECONDS for it\n"
    "                       to let go (default: end at once with exit status 1)\n"
    "  --tester SELECTOR    the tester that status, update, read-log and report talk to: a serial\n"
    "                       number as list shows it, @PORT (a USB port path such as @1-2) or a\n"
    "                       hidraw node path; followed by its port when it restarts. Needed when\n"
    "                       several testers are attached: without it such a command lists them\n"
    "                       and ends with exit status 2. A selector that matches none: exit 3\n"
    "\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Standard output carries the results, standard error messages and progress (no escape\n"
    "sequences with NO_COLOR set or TERM=dumb).\n"
    "Exit status: 0 done (or nothing was due), 1 the job failed or was refused, 2 bad usage,\n"
    "3 no tester found, 130 stopped by Ctrl-C (SIGINT; 143 for SIGTERM, 129 for SIGHUP) after the\n"
    "step in flight; a job that had ended before it saw the stop keeps its own status.\n";

namespace {

// A decimal serial number: signed as "status" shows it, or the unsigned word.
std::optional<std::int32_t> ParseSerial(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The number written at text[at], `digits` long (the shape is checked first).
int NumberAt(std::string_view text, std::size_t at, std::size_t digits)
{
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DD", or with "THH:MM:SS" and an optional "Z": digits where digits
// belong, and a day and time that exist (no 2026-13-45, no 25:61:61).
bool IsHistoryDate(std::string_view text)
{
    constexpr std::string_view kDateShape = "0000-00-00";
    constexpr std::string_view kTimeShape = "0000-00-00T00:00:00";
    constexpr std::size_t kYearAt = 0, kMonthAt = 5, kDayAt = 8, kHourAt = 11, kMinuteAt = 14, kSecondAt = 17;
    constexpr int kHours = 24, kMinutes = 60, kSeconds = 60;
    if (!text.empty() && text.size() == kTimeShape.size() + 1 && text.back() == 'Z') {
        text.remove_suffix(1);
    }
    if (text.size() != kDateShape.size() && text.size() != kTimeShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kTimeShape[i] == '0' ? !digit : text[i] != kTimeShape[i]) {
            return false;
        }
    }
    const std::chrono::year_month_day day{std::chrono::year(NumberAt(text, kYearAt, 4)),
                                          std::chrono::month(static_cast<unsigned>(NumberAt(text, kMonthAt, 2))),
                                          std::chrono::day(static_cast<unsigned>(NumberAt(text, kDayAt, 2)))};
    if (!day.ok()) {
        return false;
    }
    return text.size() == kDateShape.size() ||
           (NumberAt(text, kHourAt, 2) < kHours && NumberAt(text, kMinuteAt, 2) < kMinutes &&
            NumberAt(text, kSecondAt, 2) < kSeconds);
}

struct Parser {
    explicit Parser(const std::vector<std::string>& words) : arguments(words) {}

    const std::vector<std::string>& arguments;
    std::size_t next = 0;
    CliCommand command;
    bool haveCommand = false;
    bool optionsEnded = false;
    std::vector<std::string> operands;  // words after the command that are not options
    std::vector<std::string_view> given;  // the options that take a value, as met
    std::string error;

    bool Fail(std::string text)
    {
        error = std::move(text);
        return false;
    }

    // The value of an option that takes one: "--opt VALUE" or "--opt=VALUE".
    // Each takes one value, so a second one is an error rather than a silent
    // choice of the last; a repeatable one (history's --file) adds to a list.
    bool TakeValue(std::string_view word, std::string_view name, std::string& value, bool repeatable = false)
    {
        if (!repeatable && std::find(given.begin(), given.end(), name) != given.end()) {
            return Fail(std::string(name) + " given twice");
        }
        given.push_back(name);
        if (word.size() > name.size() && word[name.size()] == '=') {
            value = std::string(word.substr(name.size() + 1));
            return true;
        }
        if (next >= arguments.size()) {
            return Fail(std::string(name) + " needs a value");
        }
        value = arguments[next++];
        return true;
    }

    static bool Is(std::string_view word, std::string_view name)
    {
        return word == name || (word.size() > name.size() && word.substr(0, name.size()) == name &&
                                word[name.size()] == '=');
    }

    bool CommandWord(std::string_view word)
    {
        if (word == "list") {
            command.kind = CommandKind::List;
        } else if (word == "status") {
            command.kind = CommandKind::Status;
        } else if (word == "update") {
            command.kind = CommandKind::Update;
        } else if (word == "read-log") {
            command.kind = CommandKind::ReadLog;
        } else if (word == "report") {
            command.kind = CommandKind::Report;
        } else if (word == "check") {
            command.kind = CommandKind::Check;
        } else if (word == "history") {
            command.kind = CommandKind::History;
        } else {
            return Fail("unknown command '" + std::string(word) + "'");
        }
        haveCommand = true;
        return true;
    }

    bool HistoryOption(std::string_view word, bool& known)
    {
        std::string value;
        if (word == "--json") {
            command.json = true;
        } else if (Is(word, "--serial")) {
            if (!TakeValue(word, "--serial", value)) {
                return false;
            }
            command.serial = ParseSerial(value);
            if (!command.serial) {
                return Fail("--serial needs a serial number, not '" + value + "'");
            }
        } else if (Is(word, "--since")) {
            if (!TakeValue(word, "--since", value)) {
                return false;
            }
            if (!IsHistoryDate(value)) {
                return Fail("--since needs a date YYYY-MM-DD or a time YYYY-MM-DDTHH:MM:SSZ, not '" + value + "'");
            }
            command.since = value;
        } else if (word == "--journal") {
            command.journal = true;
        } else if (Is(word, "--directory") || Is(word, "--file")) {
            const bool directory = Is(word, "--directory");
            if (!TakeValue(word, directory ? "--directory" : "--file", value, !directory)) {
                return false;
            }
            if (value.empty()) {
                return Fail(std::string(directory ? "--directory needs a folder" : "--file needs a file"));
            }
            if (directory) {
                command.journalDirectory = value;
            } else {
                command.journalFiles.push_back(value);
            }
        } else {
            known = false;
        }
        return true;
    }

    // Options of the command given; false when the word is none of them.
    bool CommandOption(std::string_view word, bool& known)
    {
        known = true;
        switch (command.kind) {
        case CommandKind::List:
        case CommandKind::Status:
        case CommandKind::Check:
            if (word == "--json") {
                command.json = true;
                return true;
            }
            break;
        case CommandKind::Update:
            if (word == "--auto") {
                command.autoMode = true;
                return true;
            }
            if (word == "--bootloader") {
                command.bootloader = true;
                return true;
            }
            if (word == "--program") {
                command.program = true;
                return true;
            }
            if (Is(word, "--flash")) {
                std::string value;
                if (!TakeValue(word, "--flash", value)) {
                    return false;
                }
                command.flashModule = ParseFlashModule(value);
                if (!command.flashModule) {
                    return Fail("unknown flash module '" + value + "' (0..12, or fls, bmw, bds, ...)");
                }
                return true;
            }
            break;
        case CommandKind::History:
            return HistoryOption(word, known);
        case CommandKind::Report:
            if (word == "--open") {
                command.open = true;
                return true;
            }
            break;
        case CommandKind::ReadLog:
        case CommandKind::Help:
        case CommandKind::Version:
            break;
        }
        known = false;
        return true;
    }

    bool Word(const std::string& word)
    {
        const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
        if (!isOption) {
            if (!haveCommand) {
                return CommandWord(word);
            }
            operands.push_back(word);
            return true;
        }
        if (word == "--") {
            optionsEnded = true;
            return true;
        }
        if (word == "--help" || word == "-h" || word == "--version") {
            command.kind = word == "--version" ? CommandKind::Version : CommandKind::Help;
            haveCommand = true;
            return true;
        }
        if (word == "--yes") {
            command.yes = true;
            return true;
        }
        if (Is(word, "--wait")) {
            std::string value;
            if (!TakeValue(word, "--wait", value)) {
                return false;
            }
            unsigned seconds = 0;
            const char* end = value.data() + value.size();
            const auto [stop, problem] = std::from_chars(value.data(), end, seconds);
            if (value.empty() || problem != std::errc() || stop != end || seconds > kMaxWaitSeconds) {
                return Fail("--wait needs a number of seconds (0.." + std::to_string(kMaxWaitSeconds) + ")");
            }
            command.waitSeconds = seconds;
            return true;
        }
        if (Is(word, "--tester")) {
            std::string value;
            if (!TakeValue(word, "--tester", value)) {
                return false;
            }
            command.tester = ParseTesterSelector(value);
            if (!command.tester) {
                return Fail("--tester needs a serial number, @PORT or a hidraw node path, not '" + value + "'");
            }
            return true;
        }
        if (Is(word, "--folder")) {
            std::string value;
            if (!TakeValue(word, "--folder", value)) {
                return false;
            }
            if (value.empty()) {
                return Fail("--folder needs a folder");
            }
            command.folder = value;
            return true;
        }
        bool known = false;
        if (haveCommand && !CommandOption(word, known)) {
            return false;
        }
        if (!known) {
            return Fail("unknown option '" + word + "'");
        }
        return true;
    }

    bool Finish()
    {
        if (!haveCommand) {
            return Fail("no command given");
        }
        if (command.kind == CommandKind::Help || command.kind == CommandKind::Version) {
            return true;
        }
        if (command.kind == CommandKind::ReadLog) {
            if (operands.size() != 1 || operands.front().empty()) {
                return Fail("read-log needs exactly one FILE");
            }
            command.logFile = operands.front();
            return true;
        }
        if (!operands.empty()) {
            return Fail("unexpected argument '" + operands.front() + "'");
        }
        if (command.tester && !command.TalksToTester()) {
            return Fail("--tester is for the commands that talk to a tester (status, update, read-log, report)");
        }
        const bool journalPlace = !command.journalDirectory.empty() || !command.journalFiles.empty();
        if (journalPlace && !command.journal) {
            return Fail("--directory and --file read a journal: they need --journal");
        }
        if (!command.journalDirectory.empty() && !command.journalFiles.empty()) {
            return Fail("--directory and --file cannot be given together");
        }
        if (command.kind == CommandKind::Update && !command.autoMode && !command.RowsTicked()) {
            command.autoMode = true;
        }
        return true;
    }

    bool Run()
    {
        while (next < arguments.size()) {
            const std::string& word = arguments[next++];
            if (!Word(word)) {
                return false;
            }
            if ((command.kind == CommandKind::Help || command.kind == CommandKind::Version) && haveCommand) {
                return true;  // --help and --version win over whatever follows
            }
        }
        return Finish();
    }
};

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    Parser parser(arguments);
    ParsedCommandLine parsed;
    if (parser.Run()) {
        parsed.command = parser.command;
    } else {
        parsed.error = parser.error;
    }
    return parsed;
}

} // namespace tolvane::cli
