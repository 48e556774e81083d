/*
 * Turns one line of text into a call on the selected virtual tester or on the bench, and the
 * outcome into one answer string. ExecuteControlLine splits the line into words, finds the first
 * word in the kVerbs table, checks the selected tester where the row asks for it, and runs the
 * row's function. The functions share a ControlCall, which ties the words to the bench and the
 * session. The session's selected index is what carries over from one line to the next: "select"
 * and "reset" change it, and the tester verbs go through it. The hex helpers carry raw bytes
 * through the text protocol.
 */
#include "tester/program/ControlCommands.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "tester/program/TesterOptions.h"

namespace tolvane::tester {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned kNibbleBits = 4;
constexpr std::uint8_t kNibbleMask = 0x0F;

// A std::string rather than a character array, so that the lambdas in kVerbs that return it have
// std::string as their return type. Otherwise they would not convert to Verb::run.
const std::string kOk = "ok";

std::string Ok(const std::string& value) { return kOk + " " + value; }
// Narrower integers widen to this overload, so an 8-bit 7 is answered as "ok 7" and not as the
// character with that code.
std::string Ok(unsigned long value) { return Ok(std::to_string(value)); }
std::string Error(const std::string& text) { return "error " + text; }

// Splits at any run of white space and knows no quoting. A value with a space in it, such as a
// folder name after "set catalog", becomes two words and fails the caller's word count.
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

// The range is checked before the cast, because the cast alone would turn 256 into 0.
std::optional<std::uint8_t> ParseByte(const std::string& text)
{
    const auto value = ParseNumber(text);
    if (!value || *value > std::numeric_limits<std::uint8_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

// The comma goes in before every version but the first, so 100 and 120 give "100,120" with none at
// the end.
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

// Fields whose value may be something other than a single number are handled first, since
// everything after them must pass ParseNumber. A non-numeric value is therefore reported as
// "invalid number" even when the field name is unknown too.
std::string Set(const std::vector<std::string>& words, VirtualTester& tester)
{
    if (words.size() != 3) {
        return Error("usage: set FIELD VALUE");
    }
    const std::string& field = words[1];
    const std::string& value = words[2];
    Identity& identity = tester.identity();
    if (field == "modules" || field == "flash") {
        // The whole list is parsed before the identity is touched, so a bad list leaves the old
        // versions in place.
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
    // Only the word "none" is taken here, and it removes the reported size. A number for the same
    // field goes on to the numeric chain below.
    if (field == "reported-log-size" && value == "none") {
        tester.SetReportedLogSize(std::nullopt);
        return kOk;
    }
    const auto number = ParseNumber(value);
    if (!number) {
        return Error("invalid number");
    }
    // The range tests are part of the conditions: a known field with a value out of range matches
    // no branch and ends in the last else. "set chunk-size 0" gets there, which is why that error
    // text names both causes.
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

// Answers from the tester model alone. "port" and "node" are known only to the bench, so GetField
// takes them before calling this.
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
    // A wrong word count and an unreadable number both become an empty index, so one test covers
    // them together with an index past the end. Indexes start at 0: with three exchanges, 0 to 2
    // are valid.
    const auto index = words.size() == 2 ? ParseNumber(words[1]) : std::nullopt;
    if (!index || *index >= tester.Transcript().size()) {
        return Error("no such exchange");
    }
    const VirtualTester::Exchange& exchange = tester.Transcript()[*index];
    if (words[0] == "request") {
        return Ok(ToHex(exchange.request.data(), exchange.request.size()));
    }
    // An exchange without a reply is still a valid one, so it is answered "ok none" and not as an
    // error.
    return exchange.reply ? Ok(ToHex(exchange.reply->data(), exchange.reply->size())) : Ok("none");
}

// One request as the verbs see it.
struct ControlCall {
    // The members are references, so a ControlCall is good only while the line that made it is
    // being executed. Changes to the session through it last beyond the call.
    const std::vector<std::string>& words;
    Bench& bench;
    ControlSession& session;

    // Looks the tester up anew at each call, so it follows the current selection. It relies on the
    // index being in range, which ExecuteControlLine checks for rows with addressesTester set.
    VirtualTester& Tester() { return bench.Tester(session.selected); }
};

// An empty port or node path is answered with a bare "ok", without the space that Ok would put
// before an empty value.
std::string GetField(ControlCall& call)
{
    const std::vector<std::string>& words = call.words;
    if (words.size() == 2 && (words[1] == "port" || words[1] == "node")) {
        const unsigned index = call.session.selected;
        const std::string where = words[1] == "port" ? call.bench.PortPath(index) : call.bench.NodePath(index);
        return where.empty() ? kOk : Ok(where);
    }
    return Get(words, call.Tester());
}

// Its row does not ask for an existing tester, so it does its own range check and can lead away
// from a selection that is no longer valid. On an error the earlier selection stays.
std::string Select(ControlCall& call)
{
    const auto index = call.words.size() == 2 ? ParseNumber(call.words[1]) : std::nullopt;
    if (!index || *index >= call.bench.TesterCount()) {
        return Error("no such tester");
    }
    call.session.selected = *index;
    return kOk;
}

// Without a second word the vector stays empty, and that empty log replaces the current one.
// FromHex is reached only with exactly two words, and bad hex returns before the tester is
// changed.
std::string SetLog(ControlCall& call)
{
    std::vector<std::uint8_t> log;
    if (call.words.size() > 2 || (call.words.size() == 2 && !FromHex(call.words[1], log))) {
        return Error("usage: log [HEX]");
    }
    call.Tester().SetLog(std::move(log));
    return kOk;
}

std::string InjectFault(ControlCall& call)
{
    const std::vector<std::string>& words = call.words;
    if (words.size() != 4) {
        return Error("usage: fault CODE N KIND");
    }
    const auto code = ParseByte(words[1]);
    // Occurrences count from 1, so 0 can stand for an unreadable number as well: both are refused
    // by the same test below.
    const std::uint32_t occurrence = ParseNumber(words[2]).value_or(0);
    const auto fault = ParseFaultName(words[3]);
    if (!code || occurrence == 0 || !fault) {
        return Error("usage: fault CODE N KIND");
    }
    call.Tester().InjectFault(*code, occurrence, *fault);
    return kOk;
}

std::string ChangePresence(ControlCall& call)
{
    VirtualTester& tester = call.Tester();
    // The model has to change first, because FollowPresence reads its Present() to decide whether
    // the node goes on or off the bus.
    call.words[0] == "unplug" ? tester.Unplug() : tester.Replug();
    call.bench.FollowPresence(call.session.selected);
    return kOk;
}

std::string DenyOpen(ControlCall& call)
{
    // Only the exact words "1" and "0" pass, so the comparison with "1" below cannot take a
    // mistyped value for "0".
    if (call.words.size() != 2 || (call.words[1] != "1" && call.words[1] != "0")) {
        return Error("usage: deny-open 1|0");
    }
    call.bench.DenyOpen(call.session.selected, call.words[1] == "1");
    return kOk;
}

std::string CountRequests(ControlCall& call)
{
    const auto code = call.words.size() == 2 ? ParseByte(call.words[1]) : std::nullopt;
    return code ? Ok(call.Tester().CommandCount(*code)) : Error("usage: count CODE");
}

// The codes are written in decimal, separated by single spaces: 0x1F shows as 31. With no codes
// the answer is a bare "ok".
std::string ListCodes(ControlCall& call)
{
    std::string text;
    for (const std::uint8_t code : call.Tester().CommandCodes()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(code);
    }
    return text.empty() ? kOk : Ok(text);
}

std::string Transfer(ControlCall& call)
{
    const std::vector<std::string>& words = call.words;
    const auto target = words.size() >= 2 ? ParseTarget(words[1]) : std::nullopt;
    // A missing module means 0, while an empty optional means that the third word was not a
    // number. More than three words also yield 0 here and are refused by the size test below,
    // which dereferences the module only after checking that it has a value.
    const auto module = words.size() == 3 ? ParseNumber(words[2]) : std::optional<std::uint32_t>(0);
    if (!target || !module || words.size() > 3 || *module >= kFlashModuleSlots) {
        return Error("usage: " + words[0] + " TARGET [MODULE]");
    }
    VirtualTester& tester = call.Tester();
    if (words[0] == "transfers") {
        return Ok(tester.CompletedTransfers(*target));
    }
    // No bytes for this target and module give a bare "ok", so a caller has to expect an answer
    // without a value.
    const std::vector<std::uint8_t>& bytes = tester.Received(*target, *module);
    return bytes.empty() ? kOk : Ok(ToHex(bytes.data(), bytes.size()));
}

struct Verb {
    std::string_view name;
    // Runs on the selected tester, so it must exist; the bench-wide "held",
    // "late" and "release" are checked the same way, as they always were.
    bool addressesTester;
    // A plain function pointer, so the lambdas in the table must not capture anything; what they
    // need reaches them through the ControlCall.
    std::string (*run)(ControlCall&);
};

// The protocol, one row a verb (see ControlCommands.h).
constexpr Verb kVerbs[] = {
    {"ping", false, [](ControlCall&) { return kOk; }},
    {"reset", false,
     [](ControlCall& call) {
         // The session that asked goes back to tester 0 as well, which is where a new
         // ControlSession starts.
         call.bench.Reset();
         call.session.selected = 0;
         return kOk;
     }},
    {"select", false, Select},
    {"set", true, [](ControlCall& call) { return Set(call.words, call.Tester()); }},
    {"get", true, GetField},
    {"log", true, SetLog},
    {"fault", true, InjectFault},
    {"held", true, [](ControlCall& call) { return Ok(call.bench.HeldReplies()); }},
    {"late", true, [](ControlCall& call) { return Ok(call.bench.LateReplies()); }},
    {"release", true, [](ControlCall& call) { return Ok(call.bench.ReleaseHeldReplies()); }},
    {"clear-faults", true,
     [](ControlCall& call) {
         call.Tester().ClearFaults();
         return kOk;
     }},
    {"unplug", true, ChangePresence},
    {"replug", true, ChangePresence},
    {"deny-open", true, DenyOpen},
    {"count", true, CountRequests},
    {"codes", true, ListCodes},
    {"exchanges", true, [](ControlCall& call) { return Ok(call.Tester().Transcript().size()); }},
    {"request", true, [](ControlCall& call) { return TranscriptEntry(call.words, call.Tester()); }},
    {"reply", true, [](ControlCall& call) { return TranscriptEntry(call.words, call.Tester()); }},
    {"clear-transcript", true,
     [](ControlCall& call) {
         call.Tester().ClearTranscript();
         return kOk;
     }},
    {"bad-checksums", true, [](ControlCall& call) { return Ok(call.Tester().BadChecksums()); }},
    {"received", true, Transfer},
    {"transfers", true, Transfer},
    {"log-clears", true, [](ControlCall& call) { return Ok(call.Tester().LogClears()); }},
    {"restarts", true, [](ControlCall& call) { return Ok(call.Tester().Restarts()); }},
};

} // namespace

// Writes two lower-case digits a byte, high half first, so 0x0A becomes "0a" and the leading zero
// is kept. FromHex reads the result back to the same bytes.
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

// Accepts both letter cases but no "0x" prefix, as x is not a digit. Empty text succeeds and
// empties the output.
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
    // Decoding goes into a local vector, so the caller's bytes stay as they were when a later
    // digit turns out to be bad.
    std::vector<std::uint8_t> decoded;
    decoded.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The shift binds tighter than the "or": "3f" gives 3 * 16 + 15 = 63.
        decoded.push_back(static_cast<std::uint8_t>(high << kNibbleBits | low));
    }
    bytes = std::move(decoded);
    return true;
}

// Every path returns an answer, even for a blank line, so a client can count on one answer for
// each line it sends.
std::string ExecuteControlLine(const std::string& line, Bench& bench, ControlSession& session)
{
    const std::vector<std::string> words = Words(line);
    if (words.empty()) {
        return Error("empty request");
    }
    const std::string& name = words[0];
    // Names are compared whole and with their case, so "Ping" or "pin" is an unknown request.
    const auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                   [&name](const Verb& entry) { return entry.name == name; });
    if (verb == std::end(kVerbs)) {
        return Error("unknown request: " + name);
    }
    // The selected tester is checked before any verb after "select" runs, as
    // it always was, even for those that address the whole bench.
    if (verb->addressesTester && session.selected >= bench.TesterCount()) {
        return Error("no such tester");
    }
    ControlCall call{words, bench, session};
    return verb->run(call);
}

} // namespace tolvane::tester
