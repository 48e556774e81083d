// Progress output from the jobs' phase events: lines per tenth off a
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

// One event as a job tells it.
struct Event {
    enum Kind { Begin, Move, End } kind;
    ProgressRow row;
    int value = 0;  // Begin: the flash module; Move: the percent; End: a PhaseEnd
};

Event Begin(ProgressRow row, int flashModule = -1) { return {Event::Begin, row, flashModule}; }
Event Move(ProgressRow row, int percent) { return {Event::Move, row, percent}; }
Event End(ProgressRow row, PhaseEnd end = PhaseEnd::Done) { return {Event::End, row, static_cast<int>(end)}; }

void Tell(ProgressTracker& tracker, const std::vector<Event>& events)
{
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Begin: tracker.Began({e.row, e.value}); break;
        case Event::Move: tracker.Moved(e.row, static_cast<unsigned>(e.value)); break;
        case Event::End: tracker.Ended(e.row, static_cast<PhaseEnd>(e.value)); break;
        }
    }
    tracker.Finish();
}

std::string Tenths(const std::string& label, unsigned upTo)
{
    std::string lines;
    for (unsigned percent = kStepPercent; percent <= upTo; percent += kStepPercent) {
        lines += label + ": " + std::to_string(percent) + "%\n";
    }
    return lines;
}

TEST(ProgressTracker, OffATerminalEveryTenthOfEveryPhaseGetsItsLine)
{
    using enum ProgressRow;
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::string lines;
    };
    const Case cases[] = {
        {"the tenths a phase reaches, each once",
         {Begin(Program), Move(Program, 3), Move(Program, 9), Move(Program, 10), Move(Program, 15),
          Move(Program, 37), Move(Program, 62), Move(Program, 100), End(Program)},
         Tenths("program", 100)},
        {"a phase of one chunk: nothing, then all of it",
         {Begin(Flash, 4), Move(Flash, 100), End(Flash)}, Tenths("flash.blr", 100)},
        {"a failed phase stops where it got; the next begins afresh",
         {Begin(Flash, 0), Move(Flash, 37), End(Flash, PhaseEnd::Failed), Begin(Flash, 1), Move(Flash, 20)},
         Tenths("flash.fls", 30) + Tenths("flash.bmw", 20)},
        {"a stopped phase too",
         {Begin(Bootloader), Move(Bootloader, 0), Move(Bootloader, 59), End(Bootloader, PhaseEnd::Stopped)},
         Tenths("bootloader", 50)},
        {"each flash module its own phase",
         {Begin(Flash, 0), Move(Flash, 80), Move(Flash, 100), End(Flash), Begin(Flash, 1), Move(Flash, 20),
          Move(Flash, 100), End(Flash)},
         Tenths("flash.fls", 100) + Tenths("flash.bmw", 100)},
        {"a log past its size shows 100 at most", {Begin(Log), Move(Log, 130), End(Log)}, Tenths("log", 100)},
        {"a phase that began and ended at once shows nothing", {Begin(Program), End(Program, PhaseEnd::Failed)},
         ""},
    };
    for (const Case& c : cases) {
        Recorded out(false);
        ProgressTracker tracker(out.console);
        Tell(tracker, c.events);
        EXPECT_EQ(out.text, c.lines) << c.what;

        // The JSON lines get the same tenths.
        std::string reported;
        Recorded unused(true);
        ProgressTracker reporting(unused.console, [&reported](const std::string& label, unsigned percent) {
            reported += label + ": " + std::to_string(percent) + "%\n";
        });
        Tell(reporting, c.events);
        EXPECT_EQ(reported, c.lines) << c.what << " (reported)";
        EXPECT_EQ(unused.text, "") << c.what << " (reported)";
    }
}

TEST(ProgressTracker, OnATerminalRedrawsOneBarPerPhase)
{
    Recorded out(true);
    ProgressTracker tracker(out.console);
    Tell(tracker, {Begin(ProgressRow::Log), Move(ProgressRow::Log, 50), Move(ProgressRow::Log, 50),
                   Move(ProgressRow::Log, 130), End(ProgressRow::Log)});
    const std::string redraw = "\r\x1b[K";
    EXPECT_EQ(out.text, redraw + ProgressBarText("log", 50) + redraw + ProgressBarText("log", 130) + "\n");
    EXPECT_EQ(ProgressBarText("log", 130), ProgressBarText("log", 100));
    EXPECT_EQ(ProgressBarText("program", 50), "program    [###############               ]  50%");
}

TEST(ProgressTracker, AnotherPhaseStartsOnItsOwnLine)
{
    Recorded out(true);
    ProgressTracker tracker(out.console);
    tracker.Began({ProgressRow::Bootloader});
    tracker.Moved(ProgressRow::Bootloader, 100);
    tracker.Began({ProgressRow::Program});
    tracker.Moved(ProgressRow::Program, 40);
    out.console.Line("message");
    tracker.Finish();
    const std::string redraw = "\r\x1b[K";
    EXPECT_EQ(out.text, redraw + ProgressBarText("bootloader", 100) + "\n" + redraw +
                            ProgressBarText("program", 40) + "\nmessage\n");
}

TEST(ProgressTracker, PhasesAreNamedByTheirRowAndModule)
{
    EXPECT_EQ(PhaseLabel({ProgressRow::Bootloader}), "bootloader");
    EXPECT_EQ(PhaseLabel({ProgressRow::Program}), "program");
    EXPECT_EQ(PhaseLabel({ProgressRow::Flash, 12, 5, 13}), "flash.frd");
    EXPECT_EQ(PhaseLabel({ProgressRow::Flash, 13}), "flash");  // past the list
    EXPECT_EQ(PhaseLabel({ProgressRow::Log}), "log");
}

} // namespace
} // namespace tolvane::cli
