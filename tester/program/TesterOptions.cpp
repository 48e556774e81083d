#include "tester/program/TesterOptions.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <string_view>

namespace tolvane::tester {

namespace {

constexpr unsigned kMaxRepeat = 256;  // "VxN": more modules than any layout can report
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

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
    if (!code || *code > std::numeric_limits<std::uint8_t>::max() || !fault) {
        return std::nullopt;
    }
    request.code = static_cast<std::uint8_t>(*code);
    request.fault = *fault;
    if (parts.size() == 3) {
        const auto occurrence = ParseNumber(parts[1]);
        if (!occurrence || *occurrence == 0) {
            return std::nullopt;
        }
        request.occurrence = *occurrence;
    }
    return request;
}

} // namespace

const char* const kTesterUsage =
    "Usage: tolvane-tester [OPTIONS] [--] COMMAND [ARGS...]\n"
    "Runs COMMAND with virtual testers (USB HID 0xEB03:0x0360) behind emulated\n"
    "hidraw nodes, and returns its exit status.\n"
    "\n"
    "Identity:\n"
    "  --hw-revision N        hardware revision (default 6)\n"
    "  --serial N             serial number (default 4711)\n"
    "  --bootloader N         bootloader version in hundredths (default 250)\n"
    "  --modules LIST         program-module versions, e.g. 131x16 or 100,101\n"
    "  --flash LIST           flash-module versions, e.g. 100x13\n"
    "Service log:\n"
    "  --log FILE             the tester's service log (bytes of FILE)\n"
    "  --log-again            after ClearLog the log holds those bytes again (new entries)\n"
    "  --chunk-size N         bytes per ReadLogChunk reply, 1..62\n"
    "  --reported-log-size N  size that ReadLogSize reports instead of the real one\n"
    "Updates:\n"
    "  --catalog DIR          image files whose versions are installed by end commands\n"
    "  --restart-absence N    discovery polls a restarting tester stays away (default 0)\n"
    "  --poll-interval MS     one discovery poll counted per MS while away (default 300)\n"
    "Faults:\n"
    "  --fault CODE[:N]:KIND  the N-th next request with CODE (default 1) gets KIND:\n"
    "                         no-reply, wrong-echo, oversized-chunk, unplug, late-reply,\n"
    "                         held-reply (kept until the control says \"release\")\n"
    "  --late-reply MS        how long a late reply comes after its request (default 500)\n"
    "Bus:\n"
    "  --testers N            1 or 2 testers; the second has the next serial number\n"
    "  --plug-after MS        the testers appear MS after the start (default at once)\n"
    "  --unplug-after MS      the first tester leaves MS after the start\n"
    "  --replug-after MS      ... and comes back MS after it left\n"
    "  --deny-open            opening a tester fails with \"permission denied\"\n"
    "Control:\n"
    "  --control PATH         control socket (default inside the testbed); its path is\n"
    "                         passed to COMMAND in TOLVANE_TESTER_CONTROL\n"
    "  --verbose              print every exchange on standard error\n"
    "  --help                 this text\n"
    "  --version              the program's version\n";

std::optional<std::uint32_t> ParseNumber(const std::string& text)
{
    const std::string_view view(text);
    if (view.size() > 2 && view[0] == '0' && (view[1] == 'x' || view[1] == 'X')) {
        return ParseIn(view.substr(2), kHexBase);
    }
    return ParseIn(view, kDecimalBase);
}

std::optional<std::vector<std::uint32_t>> ParseVersionList(const std::string& text)
{
    std::vector<std::uint32_t> versions;
    if (text.empty()) {
        return versions;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t times = item.find('x', item.rfind("0x") == 0 ? 2 : 0);
        const auto version = ParseNumber(item.substr(0, times));
        std::optional<std::uint32_t> repeat = 1;
        if (times != std::string::npos) {
            repeat = ParseNumber(item.substr(times + 1));
        }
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
    TesterSetup setup;
    unsigned testerCount = 1;
    std::string error;

    auto number = [&error](const std::string& value, auto assign, std::uint32_t max) {
        const auto parsed = ParseNumber(value);
        if (!parsed || *parsed > max) {
            error = "invalid number: " + value;
            return;
        }
        assign(*parsed);
    };
    auto milliseconds = [&error](const std::string& value, auto assign) {
        const auto parsed = ParseMilliseconds(value);
        if (!parsed) {
            error = "invalid time in ms: " + value;
            return;
        }
        assign(*parsed);
    };
    auto versions = [&error](const std::string& value, std::vector<std::uint32_t>& into) {
        const auto parsed = ParseVersionList(value);
        if (!parsed) {
            error = "invalid version list: " + value;
            return;
        }
        into = *parsed;
    };
    constexpr std::uint32_t kAny = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint32_t kByte = std::numeric_limits<std::uint8_t>::max();

    const std::map<std::string, std::function<void(const std::string&)>> withValue = {
        {"--hw-revision", [&](const std::string& v) { number(v, [&](std::uint32_t n) { setup.identity.hwRevision = static_cast<std::uint8_t>(n); }, kByte); }},
        {"--serial", [&](const std::string& v) { number(v, [&](std::uint32_t n) { setup.identity.serialNumber = n; }, kAny); }},
        {"--bootloader", [&](const std::string& v) { number(v, [&](std::uint32_t n) { setup.identity.bootloaderVersion = n; }, kAny); }},
        {"--modules", [&](const std::string& v) { versions(v, setup.identity.programModules); }},
        {"--flash", [&](const std::string& v) { versions(v, setup.identity.flashModules); }},
        {"--log", [&](const std::string& v) { options.logFile = v; }},
        {"--chunk-size", [&](const std::string& v) {
             number(v, [&](std::uint32_t n) { setup.chunkSize = static_cast<std::uint8_t>(n); }, kMaxChunk);
             if (setup.chunkSize == 0) {
                 error = "chunk size must be 1 to 62";
             }
         }},
        {"--reported-log-size", [&](const std::string& v) { number(v, [&](std::uint32_t n) { setup.reportedLogSize = n; }, kAny); }},
        {"--catalog", [&](const std::string& v) { setup.catalogFolder = v; }},
        {"--restart-absence", [&](const std::string& v) { number(v, [&](std::uint32_t n) { setup.restartAbsence = n; }, kAny); }},
        {"--poll-interval", [&](const std::string& v) { milliseconds(v, [&](int ms) { options.pollIntervalMs = ms; }); }},
        {"--fault", [&](const std::string& v) {
             const auto request = ParseFaultSpec(v);
             if (!request) {
                 error = "invalid fault (CODE[:N]:KIND): " + v;
                 return;
             }
             setup.faults.push_back(*request);
         }},
        {"--late-reply", [&](const std::string& v) { milliseconds(v, [&](int ms) { options.lateReplyMs = ms; }); }},
        {"--testers", [&](const std::string& v) { number(v, [&](std::uint32_t n) { testerCount = n; }, kMaxTesters); }},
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
        if (name.rfind("--", 0) != 0) {
            break;  // the command
        }
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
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
        const auto handler = withValue.find(name);
        if (handler == withValue.end()) {
            error = "unknown option: " + name;
            break;
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                error = "missing value for " + name;
                break;
            }
            value = arguments[++i];
        }
        handler->second(*value);
    }
    if (error.empty() && testerCount == 0) {
        error = "at least one tester";
    }
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    if (options.command.empty() && !options.help && !options.version) {
        return {std::nullopt, "no command given"};
    }
    for (unsigned t = 0; t < testerCount; ++t) {
        options.testers.push_back(setup);
        options.testers.back().identity.serialNumber += t;
    }
    return {std::move(options), {}};
}

} // namespace tolvane::tester
