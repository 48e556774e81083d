#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <string_view>

#include "service/MessageCatalogues.h"
#include "common/EscapedText.h"
#include "common/HelpLayout.h"
#include "common/Translatable.h"
#include "cli/ModuleNames.h"

namespace tolvane::cli {

namespace {

// --help: each paragraph and each entry one text to translate, laid out for
// 80 columns when printed (common/HelpLayout.h).
struct HelpEntryText {
    const char* term;
    const char* text;
};
const char* const kUsageLine = N_("Usage: tolvane-cli [-q | -v] [--json] [OPTION...] COMMAND [ARGS]");
const char* const kHelpDescription = N_("Runs the service jobs for the USB diagnostic tester (0xEB03:0x0360) from a terminal or a script.");
const char* const kHelpCommandsHeading = N_("Commands:");
const char* const kHelpOptionsHeading = N_("Options:");
constexpr HelpEntryText kCommandHelp[] = {
    {N_("list [--watch]"),
     N_("every attached tester, one line each: its serial number, hardware revision and bootloader "
        "version as it reports them (nothing else is sent to it), its hidraw node and USB port path; a "
        "tester that another program holds shows that program instead of its identity. --watch keeps "
        "looking until stopped (Ctrl-C) and prints a line, added, removed or changed, whenever a tester "
        "arrives, leaves, is taken or let go by another program (a JSON object per line with --json)")},
    {N_("status"),
     N_("poll the tester once (full identity) and scan the folder once, then print the tester's identity "
        "and, for the bootloader, each of the 16 program modules and each of the 13 flash modules, the "
        "tester's version beside the image file's and whether the tester's is older")},
    {N_("update [--all [--watch]] [--auto] [--bootloader] [--program] [--flash MODULE]"),
     N_("poll, scan and run one update pass: --auto as \"Auto mode\" ticked; each row option as that row "
        "ticked together with a press of \"Update:\"; MODULE is 0..12 or the flash extension (fls, bmw, "
        "...), selected in the flash list; no option at all means --auto. --all (or --tester given more "
        "than once) updates every attached (every named) tester at the same time from one scan of the "
        "folder: lines prefixed with each tester's serial number, then a summary line per tester; exit "
        "status 0 only when every tester ended well. --all --watch serves until stopped (Ctrl-C): every "
        "attached tester and every one plugged in later is updated once per arrival as --auto does, with "
        "a line, added, result or removed, per arrival, pass and departure, then the summary")},
    {N_("read-log FILE"),
     N_("download the tester's log and append it to FILE as one block; - writes it to standard output "
        "(not a terminal), the lines that tell of it going to standard error")},
    {N_("report [--open]"),
     N_("build the service report in the firmware folder and print its path; --open also opens it in the "
        "desktop's viewer")},
    {N_("check"),
     N_("without a tester: for each image slot (the bootloader and program under both hardware patterns) "
        "the file the scan would take, its size, checksum verdict and versions, the files that lose to "
        "it, and the files that match no slot; exit 1 when a file the scan would take is not valid")},
    {N_("history [--serial N] [--since DATE]"),
     N_("the service history that the window and this command keep of every update, log download and "
        "report, oldest first; only the tester with serial number N, only records from DATE (YYYY-MM-DD, "
        "UTC) on; kept in $XDG_STATE_HOME/tolvane/history.jsonl (default ~/.local/state/tolvane)")},
    {N_("history --journal [--directory DIR | --file FILE...] [--serial N] [--since DATE]"),
     N_("the records as the systemd journal holds them: this machine's, or the journal files in DIR or "
        "FILE (collected from several benches by systemd-journal-remote), in time order, with the bench "
        "(host name) each came from")},
};
constexpr HelpEntryText kOptionHelp[] = {
    {N_("--folder DIR"),
     N_("the firmware folder (default: FirmFileFolder of the window program's settings, else the current "
        "directory)")},
    {N_("-y, --yes"),
     N_("answer the old bootloader's \"Achtung\" prompt without a keyboard: after the bootloader update of "
        "a tester whose bootloader is older than 2.06, unplug it and plug it in again when asked; the "
        "command waits up to 2 minutes for it to leave and come back (a countdown on standard error) and "
        "fails if it does not. Without --yes, on a terminal, press Enter once the tester is plugged in "
        "again.")},
    {N_("--require-signed"),
     N_("only firmware images signed by a trusted certificate count, also in a folder without "
        "firmware.jcat (trust: /etc/pki/tolvane, or the folder TOLVANE_PKI_DIR names)")},
    {N_("--wait SECONDS"),
     N_("when another program holds the tester, wait up to SECONDS for it to let go (default: end at once "
        "with exit status 1)")},
    {N_("--tester SELECTOR"),
     N_("the tester that status, update, read-log and report talk to: a serial number as list shows it, "
        "@PORT (a USB port path such as @1-2) or a hidraw node path; followed by its port when it "
        "restarts. Needed when several testers are attached: without it such a command lists them and "
        "ends with exit status 2. A selector that matches none: exit 3. update takes it more than once, "
        "for several testers at once")},
    {N_("--json"),
     N_("print the result as one JSON document on standard output (every command; \"format_version\": 1); a "
        "command that ends before its result prints an error object instead. Schemas in "
        "/usr/share/tolvane/schema")},
    {N_("-q, --quiet"),
     N_("no progress on standard error: errors and results only")},
    {N_("-v, --verbose"),
     N_("also each step and the number of reports sent to the tester and read from it, on standard error")},
    {N_("-h, --help"),
     N_("print this help and exit")},
    {N_("-V, --version"),
     N_("print the version and exit")},
};
const char* const kHelpClosing[] = {
    N_("Standard output carries the results, standard error messages and progress (no escape sequences "
        "with NO_COLOR set or TERM=dumb)."),
    N_("Exit status: 0 done (or nothing was due), 1 the job failed or was refused, 2 bad usage, 3 no "
        "tester found, 130 stopped by Ctrl-C (SIGINT; 143 for SIGTERM, 129 for SIGHUP) after the step in "
        "flight; a job that had ended before it saw the stop keeps its own status."),
};

} // namespace

std::string HelpText()
{
    // Appended piece by piece: GCC 12 at -O3 misreads a chain of + as an
    // overlapping copy (-Wrestrict).
    std::string help = HelpParagraph(Tr(kUsageLine));
    help += HelpParagraph(Tr(kHelpDescription));
    help += '\n';
    help += Tr(kHelpCommandsHeading);
    help += '\n';
    for (const HelpEntryText& entry : kCommandHelp) {
        help += tolvane::HelpEntry(Tr(entry.term), Tr(entry.text));
    }
    help += '\n';
    help += Tr(kHelpOptionsHeading);
    help += '\n';
    for (const HelpEntryText& entry : kOptionHelp) {
        help += tolvane::HelpEntry(Tr(entry.term), Tr(entry.text));
    }
    help += "\n";
    for (const char* paragraph : kHelpClosing) {
        help += HelpParagraph(Tr(paragraph));
    }
    return help;
}

namespace {

// A decimal serial number: signed as "status" shows it, or the unsigned word.
std::optional<std::int32_t> ParseSerial(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in 12a. Accepted values run from -2147483648
    // to 4294967295, and 64 bits are wide enough to see a value just past either end.
    if (error != std::errc() || end != text.data() + text.size() || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // Both spellings of a serial number end as the same 32 bits: 4294967295 and -1 both become
    // 0xFFFFFFFF and so -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The number written at text[at], `digits` long (the shape is checked first).
int NumberAt(std::string_view text, std::size_t at, std::size_t digits)
{
    // Relies on IsHistoryDate having matched the text against its shape, so that each position
    // read is a digit inside the text. With at most four digits the value cannot overflow.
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
    // A '0' in a shape stands for any digit, another character for itself. The date shape is the
    // start of the time shape, so the loop below can compare both forms with kTimeShape.
    constexpr std::string_view kDateShape = "0000-00-00";
    constexpr std::string_view kTimeShape = "0000-00-00T00:00:00";
    constexpr std::size_t kYearAt = 0, kMonthAt = 5, kDayAt = 8, kHourAt = 11, kMinuteAt = 14, kSecondAt = 17;
    constexpr int kHours = 24, kMinutes = 60, kSeconds = 60;
    // Only the form with a time may end in Z: a date followed by Z has 11 characters, keeps its Z
    // and fails the length check.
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
    // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not. Two digits
    // give at most 99, which the month and day types can hold.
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

struct Parser;

// What an option does with the command and its value; false (with the
// parser's error set) when the value is not one it takes.
using OptionAction = bool (*)(Parser& parser, const std::string& value);

// A command an option belongs to; Any for the global ones.
enum class Scope { Any, List, Update, Report, History, ListOrUpdate };

// What follows an option. A value is taken once: a second one is an error
// rather than a silent choice of the last.
enum class Takes {
    Nothing,
    Value,
    Values,  // each one adds to a list (history's --file)
};

// Each row needs an action or a flag. Option tests the flag first and calls the action only when
// there is none.
struct OptionRow {
    std::string_view longName;  // with its "--"
    char shortName;             // '\0' for none
    Takes takes;
    Scope scope;
    OptionAction action;          // or, for a plain switch:
    bool CliCommand::*flag = nullptr;  // the member it sets
};

// Scope::Any in a row means that the command has no options of its own, so Option accepts only the
// global ones after it.
struct CommandRow {
    std::string_view name;
    CommandKind kind;
    Scope scope;  // its own options
};

constexpr CommandRow kCommands[] = {
    {"list", CommandKind::List, Scope::List},
    {"status", CommandKind::Status, Scope::Any},   {"update", CommandKind::Update, Scope::Update},
    {"read-log", CommandKind::ReadLog, Scope::Any}, {"report", CommandKind::Report, Scope::Report},
    {"check", CommandKind::Check, Scope::Any},     {"history", CommandKind::History, Scope::History},
};

struct Parser {
    explicit Parser(const std::vector<std::string>& words) : arguments(words) {}

    const std::vector<std::string>& arguments;
    std::size_t next = 0;
    CliCommand command;
    Scope scope = Scope::Any;  // the options of the command named so far
    bool haveCommand = false;
    bool optionsEnded = false;
    bool helpOrVersion = false;  // wins over whatever follows
    std::vector<std::string> operands;  // words after the command that are not options
    std::vector<const OptionRow*> given;  // the options with a value, as met
    std::string error;

    // Returns false so that a caller can record the message and stop in one return statement; the
    // false travels up through Word to Run.
    bool Fail(std::string text)
    {
        error = std::move(text);
        return false;
    }

    bool CommandWord(std::string_view word)
    {
        for (const CommandRow& row : kCommands) {
            if (word == row.name) {
                command.kind = row.kind;
                scope = row.scope;
                haveCommand = true;
                return true;
            }
        }
        return Fail(FillIn(Tr("unknown command '{1}'"), {EscapedText(word)}));
    }

    bool Option(const std::string& word);
    // Applies an option found as `spelled`, with the value attached to it
    // (nullptr: none; "--name=" attaches an empty one).
    bool Use(const OptionRow& row, const std::string_view* attached, const std::string& spelled);
    bool Word(const std::string& word);
    bool Finish();
    bool Run();
};

// Overwrites the kind set by an earlier command word, so update --help ends as Help.
bool ShowHelp(Parser& p, const std::string&)
{
    p.command.kind = CommandKind::Help;
    p.helpOrVersion = true;
    return true;
}

bool ShowVersion(Parser& p, const std::string&)
{
    p.command.kind = CommandKind::Version;
    p.helpOrVersion = true;
    return true;
}

// -q and -v say opposite things: both given is a mistake, not a choice of the last.
bool SetVerbosity(Parser& p, Verbosity verbosity)
{
    if (p.command.verbosity != Verbosity::Normal && p.command.verbosity != verbosity) {
        return p.Fail(Tr("-q (--quiet) and -v (--verbose) cannot be given together"));
    }
    p.command.verbosity = verbosity;
    return true;
}

bool SetQuiet(Parser& p, const std::string&)
{
    return SetVerbosity(p, Verbosity::Quiet);
}

bool SetVerbose(Parser& p, const std::string&)
{
    return SetVerbosity(p, Verbosity::Verbose);
}

bool SetWait(Parser& p, const std::string& value)
{
    unsigned seconds = 0;
    const char* end = value.data() + value.size();
    const auto [stop, problem] = std::from_chars(value.data(), end, seconds);
    if (value.empty() || problem != std::errc() || stop != end || seconds > kMaxWaitSeconds) {
        return p.Fail(FillIn(Tr("--wait needs a number of seconds (0..{1})"), {std::to_string(kMaxWaitSeconds)}));
    }
    p.command.waitSeconds = seconds;
    return true;
}

bool SetFolder(Parser& p, const std::string& value)
{
    if (value.empty()) {
        return p.Fail(Tr("--folder needs a folder"));
    }
    p.command.folder = value;
    return true;
}

bool SetFlash(Parser& p, const std::string& value)
{
    p.command.flashModule = ParseFlashModule(value);
    if (!p.command.flashModule) {
        return p.Fail(FillIn(Tr("unknown flash module '{1}' (0..12, or fls, bmw, bds, ...)"), {EscapedText(value)}));
    }
    return true;
}

bool SetSerial(Parser& p, const std::string& value)
{
    p.command.serial = ParseSerial(value);
    if (!p.command.serial) {
        return p.Fail(FillIn(Tr("--serial needs a serial number, not '{1}'"), {EscapedText(value)}));
    }
    return true;
}

bool SetSince(Parser& p, const std::string& value)
{
    if (!IsHistoryDate(value)) {
        return p.Fail(FillIn(Tr("--since needs a date YYYY-MM-DD or a time YYYY-MM-DDTHH:MM:SSZ, not '{1}'"), {EscapedText(value)}));
    }
    p.command.since = value;
    return true;
}

bool SetTester(Parser& p, const std::string& value)
{
    const std::optional<TesterSelector> selector = ParseTesterSelector(value);
    if (!selector) {
        return p.Fail(FillIn(Tr("--tester needs a serial number, @PORT or a hidraw node path, not '{1}'"), {EscapedText(value)}));
    }
    if (!p.command.tester) {
        p.command.tester = selector;
    }
    p.command.testers.push_back(*selector);
    return true;
}

bool SetJournalDirectory(Parser& p, const std::string& value)
{
    if (value.empty()) {
        return p.Fail(Tr("--directory needs a folder"));
    }
    p.command.journalDirectory = value;
    return true;
}

bool AddJournalFile(Parser& p, const std::string& value)
{
    if (value.empty()) {
        return p.Fail(Tr("--file needs a file"));
    }
    p.command.journalFiles.push_back(value);
    return true;
}

constexpr OptionRow kOptions[] = {
    {"--help", 'h', Takes::Nothing, Scope::Any, &ShowHelp},
    {"--version", 'V', Takes::Nothing, Scope::Any, &ShowVersion},
    {"--quiet", 'q', Takes::Nothing, Scope::Any, &SetQuiet},
    {"--verbose", 'v', Takes::Nothing, Scope::Any, &SetVerbose},
    {"--json", '\0', Takes::Nothing, Scope::Any, nullptr, &CliCommand::json},
    {"--folder", '\0', Takes::Value, Scope::Any, &SetFolder},
    {"--yes", 'y', Takes::Nothing, Scope::Any, nullptr, &CliCommand::yes},
    {"--require-signed", '\0', Takes::Nothing, Scope::Any, nullptr, &CliCommand::requireSigned},
    {"--wait", '\0', Takes::Value, Scope::Any, &SetWait},
    // Again only for update (several testers at once; see Finish).
    {"--tester", '\0', Takes::Values, Scope::Any, &SetTester},
    {"--watch", '\0', Takes::Nothing, Scope::ListOrUpdate, nullptr, &CliCommand::watch},
    {"--all", '\0', Takes::Nothing, Scope::Update, nullptr, &CliCommand::all},
    {"--auto", '\0', Takes::Nothing, Scope::Update, nullptr, &CliCommand::autoMode},
    {"--bootloader", '\0', Takes::Nothing, Scope::Update, nullptr, &CliCommand::bootloader},
    {"--program", '\0', Takes::Nothing, Scope::Update, nullptr, &CliCommand::program},
    {"--flash", '\0', Takes::Value, Scope::Update, &SetFlash},
    {"--open", '\0', Takes::Nothing, Scope::Report, nullptr, &CliCommand::open},
    {"--serial", '\0', Takes::Value, Scope::History, &SetSerial},
    {"--since", '\0', Takes::Value, Scope::History, &SetSince},
    {"--journal", '\0', Takes::Nothing, Scope::History, nullptr, &CliCommand::journal},
    {"--directory", '\0', Takes::Value, Scope::History, &SetJournalDirectory},
    {"--file", '\0', Takes::Values, Scope::History, &AddJournalFile},
};

// The row of a long option, "--name" or "--name=VALUE", as getopt_long finds
// it: the whole name, else the one name it begins (--verb for --verbose).
// Nothing when it is none or begins several (then `ambiguous` lists them).
const OptionRow* FindLongOption(std::string_view name, std::string& ambiguous)
{
    std::vector<const OptionRow*> begun;
    for (const OptionRow& row : kOptions) {
        if (name == row.longName) {
            return &row;
        }
        if (row.longName.starts_with(name)) {
            begun.push_back(&row);
        }
    }
    if (begun.size() == 1) {
        return begun.front();
    }
    for (const OptionRow* row : begun) {
        ambiguous += std::string(ambiguous.empty() ? "" : ", ") + std::string(row->longName);
    }
    return nullptr;
}

// A command's own option counts only after that command's name.
bool InScope(const OptionRow& row, Scope scope)
{
    return row.scope == Scope::Any || row.scope == scope ||
           (row.scope == Scope::ListOrUpdate && (scope == Scope::List || scope == Scope::Update));
}

bool Parser::Use(const OptionRow& row, const std::string_view* attached, const std::string& spelled)
{
    if (!InScope(row, scope)) {
        return Fail(FillIn(Tr("unknown option '{1}'"), {EscapedText(spelled)}));
    }
    std::string value;
    if (row.takes != Takes::Nothing) {
        if (row.takes == Takes::Value && std::find(given.begin(), given.end(), &row) != given.end()) {
            return Fail(FillIn(Tr("{1} given twice"), {row.longName}));
        }
        given.push_back(&row);
        if (attached) {
            value = *attached;
        } else if (next < arguments.size()) {
            value = arguments[next++];
        } else {
            return Fail(FillIn(Tr("{1} needs a value"), {row.longName}));
        }
    } else if (attached) {
        return Fail(FillIn(Tr("{1} takes no value"), {row.longName}));
    }
    if (row.flag != nullptr) {
        command.*(row.flag) = true;
        return true;
    }
    return row.action(*this, value);
}

bool Parser::Option(const std::string& word)
{
    if (word.starts_with("--")) {
        const std::size_t equals = word.find('=');
        const std::string_view name = std::string_view(word).substr(0, equals);
        std::string ambiguous;
        const OptionRow* row = name.size() > 2 ? FindLongOption(name, ambiguous) : nullptr;
        if (row == nullptr) {
            return Fail(ambiguous.empty() ? FillIn(Tr("unknown option '{1}'"), {EscapedText(name)})
                                          : FillIn(Tr("option '{1}' is ambiguous: {2}"), {EscapedText(name), ambiguous}));
        }
        const std::string_view value =
            equals == std::string::npos ? std::string_view() : std::string_view(word).substr(equals + 1);
        return Use(*row, equals == std::string::npos ? nullptr : &value, std::string(name));
    }
    // "-qy": short options bundled; one that takes a value takes the rest of
    // the word, or else the next word.
    for (std::size_t at = 1; at < word.size(); ++at) {
        const char letter = word[at];
        const auto row = std::find_if(std::begin(kOptions), std::end(kOptions),
                                      [letter](const OptionRow& candidate) { return candidate.shortName == letter; });
        const std::string spelled = std::string("-") + letter;
        if (row == std::end(kOptions)) {
            return Fail(FillIn(Tr("unknown option '{1}'"), {EscapedText(spelled)}));
        }
        const bool takesRest = row->takes != Takes::Nothing && at + 1 < word.size();
        const std::string_view rest = takesRest ? std::string_view(word).substr(at + 1) : std::string_view();
        if (!Use(*row, takesRest ? &rest : nullptr, spelled)) {
            return false;
        }
        if (takesRest || helpOrVersion) {
            return true;
        }
    }
    return true;
}

bool Parser::Word(const std::string& word)
{
    // A lone dash counts as a plain word, and after -- so does every word, even one that starts
    // with a dash. In -- list, list is still the command.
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
    return Option(word);
}

bool Parser::Finish()
{
    if (!haveCommand) {
        return Fail(Tr("no command given"));
    }
    if (command.kind == CommandKind::ReadLog) {
        if (operands.size() != 1 || operands.front().empty()) {
            return Fail(Tr("read-log needs exactly one FILE"));
        }
        command.logFile = operands.front();
        if (command.logFile == kStandardOutputFile && command.json) {
            return Fail(Tr("read-log - writes the log to standard output: --json cannot be given with it"));
        }
        return true;
    }
    if (!operands.empty()) {
        return Fail(FillIn(Tr("unexpected argument '{1}'"), {EscapedText(operands.front())}));
    }
    const bool journalPlace = !command.journalDirectory.empty() || !command.journalFiles.empty();
    if (journalPlace && !command.journal) {
        return Fail(Tr("--directory and --file read a journal: they need --journal"));
    }
    if (!command.journalDirectory.empty() && !command.journalFiles.empty()) {
        return Fail(Tr("--directory and --file cannot be given together"));
    }
    if (command.testers.size() > 1 && command.kind != CommandKind::Update) {
        return Fail(Tr("--tester given twice (more than one tester: update only)"));
    }
    if (command.all && command.tester) {
        return Fail(Tr("update --all and --tester cannot be given together"));
    }
    if (command.tester && !command.TalksToTester()) {
        return Fail(Tr("--tester is for the commands that talk to a tester (status, update, read-log, report)"));
    }
    if (command.kind == CommandKind::Update && command.watch && !command.all) {
        return Fail(Tr("update --watch serves every tester as it is plugged in: it needs --all"));
    }
    if (command.kind == CommandKind::Update && command.watch && command.RowsTicked()) {
        return Fail(Tr("update --all --watch updates as --auto does: no --bootloader, --program or --flash"));
    }
    if (command.kind == CommandKind::Update && !command.autoMode && !command.RowsTicked()) {
        command.autoMode = true;
    }
    return true;
}

bool Parser::Run()
{
    while (next < arguments.size()) {
        // next moves on before Word runs, so that Option finds a separate value at
        // arguments[next].
        const std::string& word = arguments[next++];
        if (!Word(word)) {
            return false;
        }
        // Finish is skipped, so --help alone does not fail for want of a command. An error in an
        // earlier word still comes first: --bogus --help is an error.
        if (helpOrVersion) {
            return true;  // --help and --version win over whatever follows
        }
    }
    return Finish();
}

} // namespace

// On success only command is set, on failure only error, so testing command tells the two apart. A
// half-filled command is not handed out.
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
