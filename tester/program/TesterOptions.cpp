#include "tester/program/TesterOptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <functional>
#include <limits>
#include <map>
#include <string_view>

#include "common/EscapedText.h"
#include "common/Translatable.h"

namespace tolvane::tester {

namespace {

constexpr unsigned kMaxRepeat = 256;  // "VxN": more modules than any layout can report
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr const char* kArriveNever = "never";  // --arrive-after: only when the control plugs it in

// Succeeds when from_chars consumes the text to its end, so "12a" and "12 " fail, and so do a
// sign, a leading space and a value above 4294967295. It does not know the "0x" prefix:
// ParseNumber strips that first.
std::optional<std::uint32_t> ParseIn(std::string_view text, int base)
{
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseMilliseconds(const std::string& text)
{
    const auto value = ParseNumber(text);
    // The times are stored as int, so a value above INT_MAX is refused before the cast could
    // change it.
    if (!value || *value > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// "CODE:OCCURRENCE:KIND" or "CODE:KIND" (the next one).
std::optional<FaultSpec> ParseFaultSpec(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each pass cuts the piece before the next colon. The piece after the last colon is added
    // below the loop, so "33:2:unplug" gives three parts, and a text without a colon gives one and
    // is refused.
    for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
        parts.push_back(text.substr(start, colon - start));
    }
    parts.push_back(text.substr(start));
    if (parts.size() < 2 || parts.size() > 3) {
        return std::nullopt;
    }
    FaultSpec request;
    const auto code = ParseNumber(parts.front());
    const auto fault = ParseFaultName(parts.back());
    // The request code is one byte: 255 or 0xFF passes, 256 is refused instead of being cut to 0
    // by the cast below.
    if (!code || *code > std::numeric_limits<std::uint8_t>::max() || !fault) {
        return std::nullopt;
    }
    request.code = static_cast<std::uint8_t>(*code);
    request.fault = *fault;
    // With two parts the occurrence keeps its default of 1, the next request. Counting starts at
    // 1, so 0 is refused, as is an empty middle part such as in "33::unplug".
    if (parts.size() == 3) {
        const auto occurrence = ParseNumber(parts[1]);
        if (!occurrence || *occurrence == 0) {
            return std::nullopt;
        }
        request.occurrence = *occurrence;
    }
    return request;
}

// The options that take no value. Every error that echoes a word from the
// command line shows it escaped (no control byte or broken UTF-8 reaches the
// terminal).
constexpr std::string_view kFlagNames[] = {"--verbose", "--help", "--version", "--deny-open", "--log-again"};

} // namespace

const char* const kTesterUsage =
    "Usage: tolvane-tester [OPTIONS] [--] COMMAND [ARGS...]\n"
    "Runs COMMAND with virtual testers (USB HID 0xEB03:0x0360) behind emulated\n"
    "hidraw nodes, and returns its exit status.\n"
    "\n"
    "Options:\n"
    "Identity:\n"
    "  --hw-revision N        hardware revision (default 6)\n"
    "  --serial N             serial number (default 4711)\n"
    "  --bootloader N         bootloader version in hundredths (default 250)\n"
    "  --modules LIST         program-module versions, e.g. 131x16 or 100,101\n"
    "  --flash LIST           flash-module versions, e.g. 100x13\n"
    "Service log:\n"
    "  --log FILE             the tester's service log (bytes of FILE)\n"
    "  --log-again            after ClearLog the log holds those bytes again (new\n"
    "                         entries)\n"
    "  --chunk-size N         bytes per ReadLogChunk reply, 1..62\n"
    "  --reported-log-size N  size that ReadLogSize reports instead of the real one\n"
    "Updates:\n"
    "  --catalog DIR          image files whose versions are installed by end\n"
    "                         commands\n"
    "  --restart-absence N    discovery polls a restarting tester stays away (default\n"
    "                         0)\n"
    "  --poll-interval MS     one discovery poll counted per MS while away (default\n"
    "                         300)\n"
    "Faults:\n"
    "  --fault CODE[:N]:KIND  the N-th next request with CODE (default 1) gets KIND:\n"
    "                         no-reply, wrong-echo, oversized-chunk, unplug,\n"
    "                         late-reply, held-reply (kept until the control says\n"
    "                         \"release\")\n"
    "  --late-reply MS        how long a late reply comes after its request (default\n"
    "                         500)\n"
    "Several testers:\n"
    "  --testers N            N testers, 1 to 8 (default 1), each on a USB port of\n"
    "                         its own (1-2, 1-3, ...) with a service log of its own;\n"
    "                         tester N has the first one's serial number plus N\n"
    "  --on N                 the identity, service log, update and fault options\n"
    "                         after it set tester N only (0 = first); those before\n"
    "                         the first --on set every tester. At run time the\n"
    "                         control's \"select N\" and \"set FIELD VALUE\" do the same\n"
    "Bus:\n"
    "  --plug-after MS        the testers appear MS after the start (default at once)\n"
    "  --unplug-after MS      the first tester (0) leaves MS after the start\n"
    "  --replug-after MS      ... and comes back MS after it left\n"
    "  --deny-open            opening a tester fails with \"permission denied\"\n"
    "  --arrive-after MS      the tester is plugged in MS after the start instead of\n"
    "                         at it; with \"never\" when the control says \"replug\"\n"
    "Control:\n"
    "  --control PATH         control socket (default inside the testbed); its path\n"
    "                         is passed to COMMAND in TOLVANE_TESTER_CONTROL\n"
    "  -v, --verbose          print every exchange on standard error\n"
    "  -h, --help             print this help and exit\n"
    "  -V, --version          print the version and exit\n";

std::optional<std::uint32_t> ParseNumber(const std::string& text)
{
    const std::string_view view(text);
    // The prefix counts when at least one character follows it. A bare "0x" goes to the decimal
    // branch, which stops at the x and refuses it.
    if (view.size() > 2 && view[0] == '0' && (view[1] == 'x' || view[1] == 'X')) {
        return ParseIn(view.substr(2), kHexBase);
    }
    return ParseIn(view, kDecimalBase);
}

std::optional<std::vector<std::uint32_t>> ParseVersionList(const std::string& text)
{
    std::vector<std::uint32_t> versions;
    // An empty text is a valid list of no modules. An empty item within a list, as in "100," or
    // "100,,101", is malformed, because ParseNumber refuses it.
    if (text.empty()) {
        return versions;
    }
    std::size_t start = 0;
    // Takes one item per pass: in "131x16,100" the first pass appends sixteen times 131 and moves
    // start to 7, the second finds no further comma, appends 100 and returns 17 entries.
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t times = item.find('x', item.rfind("0x") == 0 ? 2 : 0);
        const auto version = ParseNumber(item.substr(0, times));
        std::optional<std::uint32_t> repeat = 1;
        if (times != std::string::npos) {
            repeat = ParseNumber(item.substr(times + 1));
        }
        // The limit holds for one item and for the whole list: "100x200,101x56" makes 256 entries
        // and passes, "100x200,101x57" does not. Checking before the insert keeps a huge count
        // from allocating memory. A count of 0 is accepted and adds nothing.
        if (!version || !repeat || *repeat > kMaxRepeat || versions.size() + *repeat > kMaxRepeat) {
            return std::nullopt;
        }
        versions.insert(versions.end(), *repeat, *version);
        if (comma == std::string::npos) {
            return versions;
        }
        start = comma + 1;
    }
}

// The match is exact, including case. A new fault kind needs an entry here and a line in the usage
// text.
std::optional<Fault> ParseFaultName(const std::string& name)
{
    static const std::map<std::string, Fault> kNames = {
        {"no-reply", Fault::NoReply},
        {"wrong-echo", Fault::WrongEcho},
        {"oversized-chunk", Fault::OversizedChunk},
        {"unplug", Fault::Unplug},
        {"late-reply", Fault::LateReply},
        {"held-reply", Fault::HeldReply},
    };
    const auto found = kNames.find(name);
    if (found == kNames.end()) {
        return std::nullopt;
    }
    return found->second;
}

ParsedOptions ParseTesterOptions(const std::vector<std::string>& arguments)
{
    TesterOptions options;
    TesterSetup everyTester;
    unsigned testerCount = 1;
    std::string error;

    auto number = [&error](const std::string& value, auto assign, std::uint32_t max) {
        const auto parsed = ParseNumber(value);
        if (!parsed || *parsed > max) {
            error = "invalid number: " + EscapedText(value);
            return;
        }
        assign(*parsed);
    };
    auto milliseconds = [&error](const std::string& value, auto assign) {
        const auto parsed = ParseMilliseconds(value);
        if (!parsed) {
            error = "invalid time in ms: " + EscapedText(value);
            return;
        }
        assign(*parsed);
    };
    auto versions = [&error](const std::string& value, std::vector<std::uint32_t>& into) {
        const auto parsed = ParseVersionList(value);
        if (!parsed) {
            error = "invalid version list: " + EscapedText(value);
            return;
        }
        into = *parsed;
    };
    constexpr std::uint32_t kAny = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint32_t kByte = std::numeric_limits<std::uint8_t>::max();

    // Options that set up a tester: every tester's, or after "--on N" tester N's.
    using SetupOption = std::function<void(TesterSetup&, const std::string&)>;
    const std::map<std::string, SetupOption> testerOptions = {
        {"--hw-revision", [&](TesterSetup& s, const std::string& v) { number(v, [&](std::uint32_t n) { s.identity.hwRevision = static_cast<std::uint8_t>(n); }, kByte); }},
        {"--serial", [&](TesterSetup& s, const std::string& v) { number(v, [&](std::uint32_t n) { s.identity.serialNumber = n; }, kAny); }},
        {"--bootloader", [&](TesterSetup& s, const std::string& v) { number(v, [&](std::uint32_t n) { s.identity.bootloaderVersion = n; }, kAny); }},
        {"--modules", [&](TesterSetup& s, const std::string& v) { versions(v, s.identity.programModules); }},
        {"--flash", [&](TesterSetup& s, const std::string& v) { versions(v, s.identity.flashModules); }},
        {"--log", [&](TesterSetup& s, const std::string& v) { s.logFile = v; }},
        {"--chunk-size", [&](TesterSetup& s, const std::string& v) {
             number(v, [&](std::uint32_t n) { s.chunkSize = static_cast<std::uint8_t>(n); }, kMaxChunk);
             if (s.chunkSize == 0) {
                 error = "chunk size must be 1 to 62";
             }
         }},
        {"--reported-log-size", [&](TesterSetup& s, const std::string& v) { number(v, [&](std::uint32_t n) { s.reportedLogSize = n; }, kAny); }},
        {"--catalog", [&](TesterSetup& s, const std::string& v) { s.catalogFolder = v; }},
        {"--restart-absence", [&](TesterSetup& s, const std::string& v) { number(v, [&](std::uint32_t n) { s.restartAbsence = n; }, kAny); }},
        {"--arrive-after", [&](TesterSetup& s, const std::string& v) {
             s.arrivesLater = true;
             if (v != kArriveNever) {
                 milliseconds(v, [&](int ms) { s.arriveAfterMs = ms; });
             }
         }},
        {"--fault", [&](TesterSetup& s, const std::string& v) {
             const auto request = ParseFaultSpec(v);
             if (!request) {
                 error = "invalid fault (CODE[:N]:KIND): " + EscapedText(v);
                 return;
             }
             s.faults.push_back(*request);
         }},
    };
    // The options after "--on N", kept until the number of testers is known.
    struct OneTesterOption {
        unsigned tester;
        const SetupOption* apply;
        std::string value;
    };
    std::vector<OneTesterOption> oneTesterOptions;
    std::optional<unsigned> onTester;

    const std::map<std::string, std::function<void(const std::string&)>> benchOptions = {
        {"--poll-interval", [&](const std::string& v) { milliseconds(v, [&](int ms) { options.pollIntervalMs = ms; }); }},
        {"--late-reply", [&](const std::string& v) { milliseconds(v, [&](int ms) { options.lateReplyMs = ms; }); }},
        {"--testers", [&](const std::string& v) { number(v, [&](std::uint32_t n) { testerCount = n; }, kMaxTesters); }},
        {"--on", [&](const std::string& v) { number(v, [&](std::uint32_t n) { onTester = n; }, kMaxTesters - 1); }},
        {"--plug-after", [&](const std::string& v) { milliseconds(v, [&](int ms) { options.plugAfterMs = ms; }); }},
        {"--unplug-after", [&](const std::string& v) { milliseconds(v, [&](int ms) { options.unplugAfterMs = ms; }); }},
        {"--replug-after", [&](const std::string& v) { milliseconds(v, [&](int ms) { options.replugAfterMs = ms; }); }},
        {"--control", [&](const std::string& v) { options.controlPath = v; }},
    };

    std::size_t i = 0;
    for (; i < arguments.size() && error.empty(); ++i) {
        std::string name = arguments[i];
        if (name == "--") {
            ++i;
            break;
        }
        // The usual short forms, bundled as getopt takes them (-vh); any
        // other word not starting with "-" is the command.
        if (name.size() > 1 && name[0] == '-' && name[1] != '-') {
            for (const char letter : name.substr(1)) {
                bool& flag = letter == 'h' ? options.help : letter == 'V' ? options.version : options.verbose;
                if (letter != 'h' && letter != 'V' && letter != 'v') {
                    error = FillIn("unknown option '{1}'", {EscapedText(std::string("-") + letter)});
                    break;
                }
                flag = true;
            }
            continue;
        }
        if (name.rfind("--", 0) != 0) {
            break;  // the command
        }
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // A long option shortened to a beginning no other one has (--verb).
        std::vector<std::string> known(std::begin(kFlagNames), std::end(kFlagNames));
        for (const auto& [known_name, apply] : testerOptions) {
            known.push_back(known_name);
        }
        for (const auto& [known_name, apply] : benchOptions) {
            known.push_back(known_name);
        }
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::vector<std::string> begun;
            std::copy_if(known.begin(), known.end(), std::back_inserter(begun),
                         [&name](const std::string& option) { return option.starts_with(name); });
            if (begun.size() > 1) {
                std::string names;
                for (const std::string& option : begun) {
                    names += (names.empty() ? "" : ", ") + option;
                }
                error = FillIn("option '{1}' is ambiguous: {2}", {EscapedText(name), names});
                break;
            }
            if (begun.size() == 1) {
                name = begun.front();
            }
        }
        if (name == "--verbose" || name == "--help" || name == "--deny-open" || name == "--version" ||
            name == "--log-again") {
            (name == "--verbose"     ? options.verbose
             : name == "--help"      ? options.help
             : name == "--version"   ? options.version
             : name == "--log-again" ? options.logAgain
                                     : options.openDenied) = true;
            continue;
        }
        const auto testerOption = testerOptions.find(name);
        const auto benchOption = benchOptions.find(name);
        if (testerOption == testerOptions.end() && benchOption == benchOptions.end()) {
            error = FillIn("unknown option '{1}'", {EscapedText(name)});
            break;
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                error = name + " needs a value";
                break;
            }
            value = arguments[++i];
        }
        if (benchOption != benchOptions.end()) {
            benchOption->second(*value);
        } else if (!onTester) {
            testerOption->second(everyTester, *value);
        } else {
            TesterSetup checked;  // a bad value is said where it stands
            testerOption->second(checked, *value);
            oneTesterOptions.push_back({*onTester, &testerOption->second, *value});
        }
    }
    if (error.empty() && testerCount == 0) {
        error = "at least one tester";
    }
    for (const OneTesterOption& option : oneTesterOptions) {
        if (error.empty() && option.tester >= testerCount) {
            error = "--on " + std::to_string(option.tester) + ": there are " + std::to_string(testerCount) +
                    " testers (--testers), numbered from 0";
        }
    }
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    if (options.command.empty() && !options.help && !options.version) {
        return {std::nullopt, "no command given"};
    }
    for (unsigned t = 0; t < testerCount; ++t) {
        TesterSetup setup = everyTester;
        setup.identity.serialNumber += t;
        for (const OneTesterOption& option : oneTesterOptions) {
            if (option.tester == t) {
                (*option.apply)(setup, option.value);
            }
        }
        options.testers.push_back(std::move(setup));
    }
    return {std::move(options), {}};
}

} // namespace tolvane::tester
