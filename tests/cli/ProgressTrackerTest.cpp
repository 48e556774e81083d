// Progress output from samples of the progress bytes: lines per tenth off a
// terminal, bars redrawn in place on one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ProgressTracker.h"

namespace tolvane::cli {
namespace {

struct Recorded {
    std::string text;
    Console console;

    explicit Recorded(bool terminal) : console([this](std::string_view s) { text += s; }, terminal) {}
};

ProgressSample Sample(ProgressChannel channel, std::uint8_t value)
{
    ProgressSample sample;
    sample.values[channel] = value;
    return sample;
}

TEST(ProgressTracker, OffATerminalPrintsOneLinePerTenthReached)
{
    Recorded out(false);
    ProgressTracker tracker(out.console);
    for (std::uint8_t value : {3, 9, 10, 15, 37, 37, 62, 0}) {  // a failed transfer drops to 0
        tracker.Take(Sample(kProgramChannel, value));
    }
    tracker.Finish();
    EXPECT_EQ(out.text, "program: 10%\nprogram: 20%\nprogram: 30%\nprogram: 40%\nprogram: 50%\nprogram: 60%\n");
}

TEST(ProgressTracker, OnATerminalRedrawsOneBarPerPhase)
{
    Recorded out(true);
    ProgressTracker tracker(out.console);
    tracker.Take(Sample(kLogChannel, 50));
    tracker.Take(Sample(kLogChannel, 50));  // unchanged: not drawn again
    tracker.Take(Sample(kLogChannel, 130));  // a last chunk past the size shows full
    tracker.Take(Sample(kLogChannel, 0));
    const std::string redraw = "\r\x1b[K";
    EXPECT_EQ(out.text, redraw + ProgressBarText("log", 50) + redraw + ProgressBarText("log", 130) + "\n");
    EXPECT_EQ(ProgressBarText("log", 130), ProgressBarText("log", 100));
    EXPECT_EQ(ProgressBarText("program", 50), "program    [###############               ]  50%");
}

TEST(ProgressTracker, AnotherPhaseStartsOnItsOwnLine)
{
    Recorded out(true);
    ProgressTracker tracker(out.console);
    ProgressSample sample;
    sample.values[kBootloaderChannel] = 100;  // stays at 100 until the pass ends
    tracker.Take(sample);
    sample.values[kProgramChannel] = 40;
    tracker.Take(sample);
    out.console.Line("message");
    tracker.Finish();
    const std::string redraw = "\r\x1b[K";
    EXPECT_EQ(out.text, redraw + ProgressBarText("bootloader", 100) + "\n" + redraw +
                            ProgressBarText("program", 40) + "\nmessage\n");
}

// The flash byte keeps the last module's value until the next module's first
// chunk; the new module's selection comes before that chunk.
TEST(ProgressTracker, EachFlashModuleGetsItsOwnPhase)
{
    Recorded out(false);
    ProgressTracker tracker(out.console);
    ProgressSample sample;
    const auto select = [&](int module) {
        sample.flashModule = module;
        ++sample.flashSelections;
        sample.flashValueAtSelection = sample.values[kFlashChannel];
    };
    const auto at = [&](std::uint8_t value) {
        sample.values[kFlashChannel] = value;
        tracker.Take(sample);
    };
    select(0);
    at(0);
    at(80);
    at(100);
    select(1);
    at(100);  // still module 0's value
    at(20);
    at(100);
    select(0);  // the selection taken before the phase comes back
    at(100);
    at(0);
    EXPECT_EQ(out.text,
              "flash.fls: 10%\nflash.fls: 20%\nflash.fls: 30%\nflash.fls: 40%\nflash.fls: 50%\n"
              "flash.fls: 60%\nflash.fls: 70%\nflash.fls: 80%\nflash.fls: 90%\nflash.fls: 100%\n"
              "flash.bmw: 10%\nflash.bmw: 20%\nflash.bmw: 30%\nflash.bmw: 40%\nflash.bmw: 50%\n"
              "flash.bmw: 60%\nflash.bmw: 70%\nflash.bmw: 80%\nflash.bmw: 90%\nflash.bmw: 100%\n");
}

} // namespace
} // namespace tolvane::cli
