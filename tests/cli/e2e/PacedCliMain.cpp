// tolvane-cli for the end-to-end tests: the very same run, with the worker's
// pauses ten times shorter and reply time limits of 300 ms, so that no test
// waits out the product's pauses or a missing reply. tolvane-tester runs with
// --poll-interval 30 to match.

#include <string>
#include <thread>
#include <vector>

#include "app/Pacing.h"
#include "cli/CliRun.h"
#include "cli/ProcessSystem.h"
#include "device/Commands.h"

namespace {
constexpr int kPaceDivisor = 10;
constexpr int kShortReplyMs = 300;
} // namespace

int main(int argc, char** argv)
{
    tolvane::SetPacerForTests(
        [](tolvane::Milliseconds pause) { std::this_thread::sleep_for(pause / kPaceDivisor); });
    tolvane::SetReplyTimeoutsForTests(kShortReplyMs, kShortReplyMs);
    tolvane::cli::InstallInterruptHandler();
    return tolvane::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), tolvane::cli::ProcessSystem());
}
