#pragma once
// What one run of the program hands its jobs besides the sink and the
// session: how the worker pauses, how long a reply is waited for, which clock
// dates a report, where report templates are looked for, how long the
// watch of the bus waits for a reply, how long an image
// file must rest before its identity is trusted, how long the service
// history's lock and a stalled reader of standard output are waited for,
// how long an old tester is given to be power cycled after its bootloader,
// which start-up allocations fail, whose firmware signatures are trusted and
// whether they are required; and the run's one memory, whether the
// permission hint was shown.
//
// Start-up builds one with the product's values (a default-constructed
// RunContext) before the worker starts and keeps it for the whole run; tests
// build theirs the same way, with their own values. The jobs reach it through
// the sink (JobSink::Run()). Nothing changes it while the worker runs,
// except the worker itself (permissionHintShown).

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/Pacing.h"

namespace tolvane {

// How long the tester is given to reply: every command but FlashEnd, and
// FlashEnd, which answers only once the module is written.
inline constexpr int kReplyTimeoutMs = 10000;
inline constexpr int kFlashEndTimeoutMs = 120000;

// How long the watch of the bus waits for each reply to its identity
// queries: a tester answers within milliseconds, and one that does not must
// not hold up the view of the others.
inline constexpr int kWatchReplyMs = 500;

struct ReplyLimits {
    int replyMs = kReplyTimeoutMs;
    int flashEndMs = kFlashEndTimeoutMs;
};

// Change times come from a coarse clock, so a file written twice within one
// tick keeps its times: only a file left alone this long is trusted by its
// identity alone.
inline constexpr std::chrono::nanoseconds kFileSettleTime = std::chrono::seconds(2);

// How long an append to the service history, or a read of it, waits for the
// history's lock before it gives up: a program stopped or hung while it holds
// the lock must not hold up a job that is over.
inline constexpr std::chrono::milliseconds kHistoryLockWait = std::chrono::seconds(3);

// How long a write to a pipe or socket (read-log - writes the log to standard
// output) waits for a reader that takes nothing: a reader that is stopped or
// stuck must not hold a job forever.
inline constexpr std::chrono::milliseconds kStreamStallLimit = std::chrono::seconds(10);

// How long a tester with an old bootloader is given, after its bootloader
// update, to be unplugged and plugged in again (both together) before the
// pass gives up on it.
inline constexpr Milliseconds kUnplugWaitLimit{120000};

// The certificates and keys the administrator trusts to sign firmware.
inline constexpr const char* kSystemTrustFolder = "/etc/pki/tolvane";

// Which firmware images count: with required, only signed ones, even in a
// folder without a catalogue; a catalogue asks for signatures by itself.
// trustFolder: whose signatures count.
struct SignaturePolicy {
    std::filesystem::path trustFolder = kSystemTrustFolder;
    bool required = false;
};

// The moment a report is dated with.
using ReportClock = std::function<std::time_t()>;
// Whether the start-up allocation of that name ("BootloaderBuffer", ...,
// "pdevice") fails.
using AllocationFailure = std::function<bool(std::string_view name)>;

struct RunContext {
    Pacer pacer;  // empty: the worker sleeps for the whole pause
    ReplyLimits replyLimits;
    int watchReplyMs = kWatchReplyMs;
    std::chrono::nanoseconds fileSettleTime = kFileSettleTime;
    std::chrono::milliseconds historyLockWait = kHistoryLockWait;
    std::chrono::milliseconds streamStallLimit = kStreamStallLimit;
    Milliseconds unplugWaitLimit = kUnplugWaitLimit;
    ReportClock reportClock;  // empty: the system clock
    // The folders searched for the report template after the program's own;
    // nothing: the user's configuration folder, then the system's.
    std::optional<std::vector<std::filesystem::path>> templateFolders;
    AllocationFailure allocationFails;  // empty: every allocation is tried for real
    SignaturePolicy signatures;
    // Worker only: the permission hint is shown once per run.
    bool permissionHintShown = false;
};

} // namespace tolvane
