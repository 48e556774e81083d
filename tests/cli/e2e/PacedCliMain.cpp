// tolvane-cli for the end-to-end tests: the very same run, with the worker's
// pauses ten times shorter and reply time limits of 2 s (long enough for a
// loaded machine's replies), so that no test waits out the product's pauses
// or its 10 s for a missing reply; the watch of the bus waits as long as
// the other queries. tolvane-tester runs with
// --poll-interval 30 to match. TOLVANE_CLI_UNPLUG_WAIT_MS sets the time given
// to a tester with an old bootloader to be power cycled (--yes),
// TOLVANE_CLI_FLASH_END_REPLY_MS the reply time limit of FlashEnd. The
// service history's lock is waited for a tenth of a second, so a case with
// the lock held by another program does not wait out the product's time. A
// reader of standard output that takes nothing is given 2 s, as a reply.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "cli/ProcessSystem.h"
#include "history/HistoryJournal.h"
#include "common/RunContext.h"

namespace {
constexpr int kPaceDivisor = 10;
constexpr int kShortReplyMs = 2000;
constexpr std::chrono::milliseconds kShortHistoryLockWait{100};
constexpr std::chrono::milliseconds kShortStreamStall{kShortReplyMs};
constexpr const char* kUnplugWaitVariable = "TOLVANE_CLI_UNPLUG_WAIT_MS";  // counted before the pacing
constexpr const char* kFlashEndReplyVariable = "TOLVANE_CLI_FLASH_END_REPLY_MS";
constexpr int kDecimal = 10;

int MillisecondsFrom(const char* variable, int otherwise)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? static_cast<int>(std::strtol(value, nullptr, kDecimal)) : otherwise;
}
} // namespace

int main(int argc, char** argv)
{
    tolvane::cli::StartProcess();
    tolvane::HistoryJournal journal(tolvane::SendToSystemJournal);
    tolvane::cli::CliSystem system = tolvane::cli::ProcessSystem(journal);
    system.run.pacer = [](tolvane::Milliseconds pause) { std::this_thread::sleep_for(pause / kPaceDivisor); };
    // A case that holds a FlashEnd reply back while it changes a file gives
    // FlashEnd the time for that.
    system.run.replyLimits = {kShortReplyMs, MillisecondsFrom(kFlashEndReplyVariable, kShortReplyMs)};
    system.run.historyLockWait = kShortHistoryLockWait;
    // The watch's queries as long as the others: a loaded machine's replies
    // are never taken for missing ones (its short wait is tested in-process).
    system.run.watchReplyMs = kShortReplyMs;
    system.run.streamStallLimit = kShortStreamStall;
    // A case that waits out the time given for a power cycle sets it short;
    // the others wait for events and keep a generous one.
    system.run.unplugWaitLimit = tolvane::Milliseconds(
        MillisecondsFrom(kUnplugWaitVariable, static_cast<int>(system.run.unplugWaitLimit.count())));
    return tolvane::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), system);
}
