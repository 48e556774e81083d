#include "tester/program/ControlCommands.h"

#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "tester/program/TesterOptions.h"

namespace tolvane::tester {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned kNibbleBits = 4;
constexpr std::uint8_t kNibbleMask = 0x0F;

const std::string kOk = "ok";

std::string Ok(const std::string& value) { return kOk + " " + value; }
std::string Ok(unsigned long value) { return Ok(std::to_string(value)); }
std::string Error(const std::string& text) { return "error " + text; }

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

std::optional<Target> ParseTarget(const std::string& name)
{
    static const std::map<std::string, Target> kTargets = {
        {"bootloader", Target::Bootloader}, {"program", Target::Program}, {"flash", Target::Flash}};
    const auto found = kTargets.find(name);
    return found == kTargets.end() ? std::nullopt : std::optional<Target>(found->second);
}

std::optional<std::uint8_t> ParseByte(const std::string& text)
{
    const auto value = ParseNumber(text);
    if (!value || *value > std::numeric_limits<std::uint8_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

std::string JoinVersions(const std::vector<std::uint32_t>& versions)
{
    std::string text;
    for (const std::uint32_t version : versions) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(version);
    }
    return text;
}

std::string Set(const std::vector<std::string>& words, VirtualTester& tester)
{
    if (words.size() != 3) {
        return Error("usage: set FIELD VALUE");
    }
    const std::string& field = words[1];
    const std::string& value = words[2];
    Identity& identity = tester.identity();
    if (field == "modules" || field == "flash") {
        const auto versions = ParseVersionList(value);
        if (!versions) {
            return Error("invalid version list");
        }
        (field == "modules" ? identity.programModules : identity.flashModules) = *versions;
        return kOk;
    }
    if (field == "catalog") {
        tester.SetCatalogFolder(value);
        return kOk;
    }
    if (field == "reported-log-size" && value == "none") {
        tester.SetReportedLogSize(std::nullopt);
        return kOk;
    }
    const auto number = ParseNumber(value);
    if (!number) {
        return Error("invalid number");
    }
    if (field == "hw-revision" && *number <= std::numeric_limits<std::uint8_t>::max()) {
        identity.hwRevision = static_cast<std::uint8_t>(*number);
    } else if (field == "serial") {
        identity.serialNumber = *number;
    } else if (field == "bootloader") {
        identity.bootloaderVersion = *number;
    } else if (field == "chunk-size" && *number >= 1 && *number <= kMaxChunk) {
        tester.SetChunkSize(static_cast<std::uint8_t>(*number));
    } else if (field == "reported-log-size") {
        tester.SetReportedLogSize(*number);
    } else if (field == "restart-absence") {
        tester.SetRestartAbsence(*number);
    } else {
        return Error("unknown field or value out of range");
    }
    return kOk;
}

std::string Get(const std::vector<std::string>& words, const VirtualTester& tester)
{
    if (words.size() != 2) {
        return Error("usage: get FIELD");
    }
    const std::string& field = words[1];
    const Identity& identity = tester.identity();
    if (field == "hw-revision") {
        return Ok(identity.hwRevision);
    }
    if (field == "serial") {
        return Ok(identity.serialNumber);
    }
    if (field == "bootloader") {
        return Ok(identity.bootloaderVersion);
    }
    if (field == "modules") {
        return Ok(JoinVersions(identity.programModules));
    }
    if (field == "flash") {
        return Ok(JoinVersions(identity.flashModules));
    }
    if (field == "present") {
        return Ok(tester.Present() ? 1UL : 0UL);
    }
    return Error("unknown field");
}

std::string TranscriptEntry(const std::vector<std::string>& words, const VirtualTester& tester)
{
    const auto index = words.size() == 2 ? ParseNumber(words[1]) : std::nullopt;
    if (!index || *index >= tester.Transcript().size()) {
        return Error("no such exchange");
    }
    const VirtualTester::Exchange& exchange = tester.Transcript()[*index];
    if (words[0] == "request") {
        return Ok(ToHex(exchange.request.data(), exchange.request.size()));
    }
    return exchange.reply ? Ok(ToHex(exchange.reply->data(), exchange.reply->size())) : Ok("none");
}

} // namespace

std::string ToHex(const std::uint8_t* bytes, std::size_t length)
{
    std::string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        text += kHexDigits[bytes[i] >> kNibbleBits];
        text += kHexDigits[bytes[i] & kNibbleMask];
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    if (text.size() % 2 != 0) {
        return false;
    }
    std::vector<std::uint8_t> decoded;
    decoded.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        decoded.push_back(static_cast<std::uint8_t>(high << kNibbleBits | low));
    }
    bytes = std::move(decoded);
    return true;
}

std::string ExecuteControlLine(const std::string& line, Bench& bench, ControlSession& session)
{
    const std::vector<std::string> words = Words(line);
    if (words.empty()) {
        return Error("empty request");
    }
    const std::string& verb = words[0];
    if (verb == "ping") {
        return kOk;
    }
    if (verb == "reset") {
        bench.Reset();
        session.selected = 0;
        return kOk;
    }
    if (verb == "select") {
        const auto index = words.size() == 2 ? ParseNumber(words[1]) : std::nullopt;
        if (!index || *index >= bench.TesterCount()) {
            return Error("no such tester");
        }
        session.selected = *index;
        return kOk;
    }
    if (session.selected >= bench.TesterCount()) {
        return Error("no such tester");
    }
    VirtualTester& tester = bench.Tester(session.selected);

    if (verb == "set") {
        return Set(words, tester);
    }
    if (verb == "get") {
        return Get(words, tester);
    }
    if (verb == "log") {
        std::vector<std::uint8_t> log;
        if (words.size() > 2 || (words.size() == 2 && !FromHex(words[1], log))) {
            return Error("usage: log [HEX]");
        }
        tester.SetLog(std::move(log));
        return kOk;
    }
    if (verb == "fault") {
        if (words.size() != 4) {
            return Error("usage: fault CODE N KIND");
        }
        const auto code = ParseByte(words[1]);
        const std::uint32_t occurrence = ParseNumber(words[2]).value_or(0);
        const auto fault = ParseFaultName(words[3]);
        if (!code || occurrence == 0 || !fault) {
            return Error("usage: fault CODE N KIND");
        }
        tester.InjectFault(*code, occurrence, *fault);
        return kOk;
    }
    if (verb == "held") {
        return Ok(std::to_string(bench.HeldReplies()));
    }
    if (verb == "late") {
        return Ok(std::to_string(bench.LateReplies()));
    }
    if (verb == "release") {
        return Ok(std::to_string(bench.ReleaseHeldReplies()));
    }
    if (verb == "clear-faults") {
        tester.ClearFaults();
        return kOk;
    }
    if (verb == "unplug" || verb == "replug") {
        verb == "unplug" ? tester.Unplug() : tester.Replug();
        bench.FollowPresence(session.selected);
        return kOk;
    }
    if (verb == "deny-open") {
        if (words.size() != 2 || (words[1] != "1" && words[1] != "0")) {
            return Error("usage: deny-open 1|0");
        }
        bench.DenyOpen(session.selected, words[1] == "1");
        return kOk;
    }
    if (verb == "count") {
        const auto code = words.size() == 2 ? ParseByte(words[1]) : std::nullopt;
        return code ? Ok(tester.CommandCount(*code)) : Error("usage: count CODE");
    }
    if (verb == "codes") {
        std::string text;
        for (const std::uint8_t code : tester.CommandCodes()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(code);
        }
        return text.empty() ? kOk : Ok(text);
    }
    if (verb == "exchanges") {
        return Ok(tester.Transcript().size());
    }
    if (verb == "request" || verb == "reply") {
        return TranscriptEntry(words, tester);
    }
    if (verb == "clear-transcript") {
        tester.ClearTranscript();
        return kOk;
    }
    if (verb == "bad-checksums") {
        return Ok(tester.BadChecksums());
    }
    if (verb == "received" || verb == "transfers") {
        const auto target = words.size() >= 2 ? ParseTarget(words[1]) : std::nullopt;
        const auto module = words.size() == 3 ? ParseNumber(words[2]) : std::optional<std::uint32_t>(0);
        if (!target || !module || words.size() > 3 || *module >= kFlashModuleSlots) {
            return Error("usage: " + verb + " TARGET [MODULE]");
        }
        if (verb == "transfers") {
            return Ok(tester.CompletedTransfers(*target));
        }
        const std::vector<std::uint8_t>& bytes = tester.Received(*target, *module);
        return bytes.empty() ? kOk : Ok(ToHex(bytes.data(), bytes.size()));
    }
    if (verb == "log-clears") {
        return Ok(tester.LogClears());
    }
    if (verb == "restarts") {
        return Ok(tester.Restarts());
    }
    return Error("unknown request: " + verb);
}

} // namespace tolvane::tester
