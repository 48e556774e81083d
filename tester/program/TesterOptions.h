#pragma once
// tolvane-tester's command line: how the virtual testers start (identity, log,
// catalog, faults), when they come and go, and the command to run among them.
// Pure parsing; main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tester/VirtualTester.h"

namespace tolvane::tester {

inline constexpr int kDefaultPollIntervalMs = 300;  // the worker's pause between polls
inline constexpr int kDefaultLateReplyMs = 500;
// Each tester has a root hub port of its own (1-2 to 1-9), so sysfs and the
// enumeration list them in slot order.
inline constexpr unsigned kMaxTesters = 8;

struct FaultSpec {
    std::uint8_t code = 0;
    unsigned occurrence = 1;
    Fault fault = Fault::NoReply;
};

// How one tester starts; also what the control command "reset" returns to.
struct TesterSetup {
    Identity identity;
    std::string logFile;            // its service log (--log); read by main into log
    std::vector<std::uint8_t> log;
    std::optional<std::uint8_t> chunkSize;
    std::optional<std::uint32_t> reportedLogSize;
    std::string catalogFolder;
    unsigned restartAbsence = 0;
    std::vector<FaultSpec> faults;
    // --arrive-after: off the bus at the start, as a tester not plugged in yet;
    // plugged in arriveAfterMs after the start, or (without it) when the
    // control says "replug".
    bool arrivesLater = false;
    std::optional<int> arriveAfterMs;
};

struct TesterOptions {
    // 1 to kMaxTesters, in enumeration order. Tester N is the first with a
    // serial number N higher, unless options after "--on N" say otherwise.
    std::vector<TesterSetup> testers;
    bool logAgain = false;  // a cleared log holds the tester's --log bytes again at once
    int pollIntervalMs = kDefaultPollIntervalMs;
    int lateReplyMs = kDefaultLateReplyMs;
    int plugAfterMs = 0;                    // testers appear this long after the start
    std::optional<int> unplugAfterMs;       // the first tester leaves this long after the start
    std::optional<int> replugAfterMs;       // ... and comes back this long after leaving
    bool openDenied = false;                // opening a tester fails with EACCES
    std::string controlPath;                // empty: a socket inside the testbed
    bool verbose = false;
    bool help = false;
    bool version = false;  // --version: print the version and end
    std::vector<std::string> command;  // program and arguments
};

struct ParsedOptions {
    std::optional<TesterOptions> options;
    std::string error;  // set when options is empty
};

// argv without the program name. Options come first; "--" or the first word
// that is not an option starts the command. The tester options (identity, log,
// updates, faults) before the first "--on N" set every tester; after it, only
// tester N (0 = first) until the next "--on".
ParsedOptions ParseTesterOptions(const std::vector<std::string>& arguments);

// "131x16,100" -> sixteen times 131, then 100. Empty on a malformed list.
std::optional<std::vector<std::uint32_t>> ParseVersionList(const std::string& text);
std::optional<Fault> ParseFaultName(const std::string& name);
std::optional<std::uint32_t> ParseNumber(const std::string& text);  // decimal or 0x hex

extern const char* const kTesterUsage;

} // namespace tolvane::tester
