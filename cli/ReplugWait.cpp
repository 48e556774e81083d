#include "cli/ReplugWait.h"

#include <string>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"

namespace tolvane::cli {

namespace {

constexpr const char* kBarName = "replug";
constexpr long kSecondsBetweenLines = 10;  // off a terminal
constexpr long kMillisecondsPerSecond = 1000;

// sentence: a marked countdown line with the seconds left for {1}.
std::string Countdown(const char* sentence, long secondsLeft)
{
    return FillIn(Tr(sentence), {std::to_string(secondsLeft)});
}

} // namespace

ReplugResult WaitForReplug(Console& console, const std::function<bool()>& testerPresent, Milliseconds limit,
                           const RunContext& run, const SharedByte& keepRunning)
{
    const long probes = limit / kReplugProbeInterval;
    bool left = false;
    long shownSeconds = -1;
    for (long probe = 0; probe <= probes; ++probe) {
        if (!keepRunning.IsRaised()) {
            console.EndBar(kBarName);
            return ReplugResult::Stopped;
        }
        const bool present = testerPresent();
        if (!left && !present) {
            left = true;
            shownSeconds = -1;
            console.Line(Tr("the tester has left the bus; plug it in again now"));
        } else if (left && present) {
            console.Line(Tr("the tester is back"));
            return ReplugResult::Replugged;
        }
        const long secondsLeft =
            ((probes - probe) * kReplugProbeInterval.count() + kMillisecondsPerSecond - 1) / kMillisecondsPerSecond;
        const bool due = console.Terminal() ? secondsLeft != shownSeconds
                                            : shownSeconds < 0 || shownSeconds - secondsLeft >= kSecondsBetweenLines;
        if (due) {
            console.Bar(kBarName, Countdown(left ? N_("waiting for the tester to come back ({1} s left)")
                                                 : N_("waiting for the tester to be unplugged ({1} s left)"),
                                            secondsLeft));
            shownSeconds = secondsLeft;
        }
        if (probe < probes) {
            PauseWorker(run, kReplugProbeInterval);
        }
    }
    console.EndBar(kBarName);
    return left ? ReplugResult::NotBack : ReplugResult::NotUnplugged;
}

} // namespace tolvane::cli
