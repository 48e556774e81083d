// The window's progress rows drawn from the jobs' phase events: each row's
// text ("40%", "Fertig", empty) and bar after a run of events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PanelData.h"
#include "tests/support/FakePanel.h"

namespace tolvane {
namespace {

struct Event {
    enum Kind { Begin, Move, End, ClearUpdate, ClearLog } kind;
    PhaseStart phase;
    unsigned percent = 0;
    PhaseEnd end = PhaseEnd::Done;
};

Event Begin(ProgressRow row) { return {Event::Begin, {row}}; }
Event Module(int index, unsigned place, unsigned count)
{
    return {Event::Begin, {ProgressRow::Flash, index, place, count}};
}
Event Move(ProgressRow row, unsigned percent) { return {Event::Move, {row}, percent}; }
Event End(ProgressRow row, PhaseEnd end = PhaseEnd::Done) { return {Event::End, {row}, 0, end}; }
const Event kClearUpdate{Event::ClearUpdate, {}};
const Event kClearLog{Event::ClearLog, {}};

void Tell(CPanelData& panel, const std::vector<Event>& events)
{
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Begin: panel.PhaseBegan(e.phase); break;
        case Event::Move: panel.PhaseMoved(e.phase.row, e.percent); break;
        case Event::End: panel.PhaseEnded(e.phase.row, e.end); break;
        case Event::ClearUpdate: panel.ClearUpdateProgress(); break;
        case Event::ClearLog: panel.ClearLogProgress(); break;
        }
    }
}

TEST(PanelProgress, EventsBecomeTheRowsTextAndBar)
{
    using enum ProgressRow;
    struct Case {
        const char* what;
        ProgressRow row;
        std::vector<Event> events;
        std::string text;
        unsigned bar;
    };
    const Case cases[] = {
        {"the percent while it moves", Bootloader, {Begin(Bootloader), Move(Bootloader, 0), Move(Bootloader, 37)},
         "37%", 37},
        {"at 100 the bootloader keeps its last percent", Bootloader, {Begin(Bootloader), Move(Bootloader, 99),
         Move(Bootloader, 100)}, "99%", 100},
        {"the bootloader says Fertig once its phase is done", Bootloader,
         {Begin(Bootloader), Move(Bootloader, 100), End(Bootloader)}, "Fertig", 100},
        {"the program says Fertig at 100", Program, {Begin(Program), Move(Program, 99), Move(Program, 100)},
         "Fertig", 100},
        {"a failed phase keeps what it showed", Program,
         {Begin(Program), Move(Program, 40), End(Program, PhaseEnd::Failed)}, "40%", 40},
        {"a stopped one too", Bootloader,
         {Begin(Bootloader), Move(Bootloader, 100), End(Bootloader, PhaseEnd::Stopped)}, "", 100},
        {"a flash module before the last keeps its percent", Flash,
         {Module(0, 1, 2), Move(Flash, 99), Move(Flash, 100), End(Flash)}, "99%", 100},
        {"the last flash module says Fertig", Flash,
         {Module(0, 1, 2), Move(Flash, 100), End(Flash), Module(5, 2, 2), Move(Flash, 50), Move(Flash, 100),
          End(Flash)}, "Fertig", 100},
        {"the pass's end empties the update's rows", Flash,
         {Module(0, 1, 1), Move(Flash, 100), End(Flash), kClearUpdate}, "", 0},
        {"the log says Fertig once its file is written", Log, {Begin(Log), Move(Log, 50), Move(Log, 100), End(Log)},
         "Fertig", 100},
        {"a log past its size shows a full bar, never a wrapped byte", Log, {Begin(Log), Move(Log, 6200)}, "", 255},
        {"the log's end empties its row", Log, {Begin(Log), Move(Log, 30), End(Log), kClearLog}, "", 0},
        {"the update's end leaves the log's row", Log, {Begin(Log), Move(Log, 30), kClearUpdate}, "30%",
         30},
    };
    for (const Case& c : cases) {
        testing::FakePanel panel;
        Tell(panel, c.events);
        EXPECT_EQ(panel.Text(MemberOf(c.row)), c.text) << c.what;
        EXPECT_EQ(panel.Progress(c.row), c.bar) << c.what;
    }
}

TEST(PanelProgress, TheFlashRowKnowsWhichModuleOfHowManyIsGoing)
{
    testing::FakePanel panel;
    Tell(panel, {Module(0, 1, 13), End(ProgressRow::Flash), Module(4, 5, 13)});
    const PhaseStart shown = panel.ShownPhase(ProgressRow::Flash);
    EXPECT_EQ(shown.flashModule, 4);
    EXPECT_EQ(shown.place, 5u);
    EXPECT_EQ(shown.count, 13u);
}

} // namespace
} // namespace tolvane
