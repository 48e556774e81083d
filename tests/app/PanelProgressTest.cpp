// The window's progress rows drawn from the jobs' phase events: each row's
// text ("40%", "Fertig", a failure's mark, empty) and bar after a run of
// events, and what the rows keep once the pass is over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PanelData.h"
#include "tests/support/FakePanel.h"

namespace tolvane {
namespace {

struct Event {
    enum Kind { Begin, Move, End, ClearUpdate, ClearLog, PassOver, Came, Left } kind;
    PhaseStart phase;
    unsigned percent = 0;
    PhaseEnd end = PhaseEnd::Done;
    UpdateOutcome outcome;  // PassOver: the pass's outcome, told after its end
};

Event On(Event::Kind kind, PhaseStart phase = {}, unsigned percent = 0, PhaseEnd end = PhaseEnd::Done)
{
    return {kind, phase, percent, end, {}};
}
Event Begin(ProgressRow row) { return On(Event::Begin, {row}); }
Event Module(int index, unsigned place, unsigned count) { return On(Event::Begin, {ProgressRow::Flash, index, place, count}); }
Event Move(ProgressRow row, unsigned percent) { return On(Event::Move, {row}, percent); }
Event End(ProgressRow row, PhaseEnd end = PhaseEnd::Done) { return On(Event::End, {row}, 0, end); }
const Event kClearUpdate = On(Event::ClearUpdate);
const Event kClearLog = On(Event::ClearLog);
const Event kCame = On(Event::Came);
const Event kLeft = On(Event::Left);
Event Failed(UpdatePhase phase, UpdateFault fault)
{
    Event e = On(Event::PassOver);
    e.outcome.end = UpdateEnd::Failed;
    e.outcome.phase = phase;
    e.outcome.fault = fault;
    return e;
}
Event DoneWithFlash(std::vector<std::uint8_t> modules)
{
    Event e = On(Event::PassOver);
    e.outcome.end = UpdateEnd::Done;
    e.outcome.flashModulesSent = std::move(modules);
    return e;
}

void Tell(CPanelData& panel, const std::vector<Event>& events)
{
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Begin: panel.PhaseBegan(e.phase); break;
        case Event::Move: panel.PhaseMoved(e.phase.row, e.percent); break;
        case Event::End: panel.PhaseEnded(e.phase.row, e.end); break;
        case Event::ClearUpdate: panel.ClearUpdateProgress(); break;
        case Event::ClearLog: panel.ClearLogProgress(); break;
        case Event::PassOver: panel.KeepPassOutcome(e.outcome); break;
        case Event::Came: panel.TesterCame(); break;
        case Event::Left: panel.TesterLeft(); break;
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
        {"the pass's end keeps the update's rows", Flash,
         {Module(0, 1, 1), Move(Flash, 100), End(Flash), kClearUpdate}, "Fertig", 100},
        {"the next pass's first phase empties them", Flash,
         {Module(0, 1, 1), Move(Flash, 100), End(Flash), kClearUpdate, Begin(Program)}, "", 0},
        {"a log job after the pass leaves them", Flash,
         {Module(0, 1, 1), Move(Flash, 100), End(Flash), kClearUpdate, Begin(Log), Move(Log, 50)}, "Fertig", 100},
        {"a tester leaving after the pass empties them", Program,
         {Begin(Program), Move(Program, 100), kClearUpdate, kLeft}, "", 0},
        {"a tester coming after the pass too", Program,
         {Begin(Program), Move(Program, 100), kClearUpdate, kCame}, "", 0},
        {"the tester's restart inside the pass leaves them", Bootloader,
         {Begin(Bootloader), Move(Bootloader, 99), Move(Bootloader, 100), kLeft, kCame}, "99%", 100},
        {"a failed phase is marked once the pass is over", Flash,
         {Module(3, 1, 1), Move(Flash, 40), End(Flash, PhaseEnd::Failed), kClearUpdate,
          Failed(UpdatePhase::Flash, UpdateFault::WrongReply)}, "Fehler", 40},
        {"a failure after its phase went over marks it all the same", Bootloader,
         {Begin(Bootloader), Move(Bootloader, 100), End(Bootloader), kClearUpdate,
          Failed(UpdatePhase::Bootloader, UpdateFault::AnotherTester)}, "Fehler", 100},
        {"the rows before the failed one keep their Fertig", Bootloader,
         {Begin(Bootloader), Move(Bootloader, 100), End(Bootloader), Begin(Program), Move(Program, 10),
          End(Program, PhaseEnd::Failed), kClearUpdate, Failed(UpdatePhase::Program, UpdateFault::NoReply)},
         "Fertig", 100},
        {"a done pass says Fertig where its last flash module was not due after all", Flash,
         {Module(0, 1, 2), Move(Flash, 100), End(Flash), kClearUpdate, DoneWithFlash({0})}, "Fertig", 100},
        {"a pass that began no phase leaves the last one's rows", Program,
         {Begin(Program), Move(Program, 100), kClearUpdate, Failed(UpdatePhase::Flash, UpdateFault::NoTester)},
         "Fertig", 100},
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

// The mark's row and its pass, for the row's tooltip, until the rows go; the
// rows of a pass that is over are told apart from those of the one running.
TEST(PanelProgress, TheMarkedRowKnowsItsFailure)
{
    testing::FakePanel panel;
    Tell(panel, {Begin(ProgressRow::Program), Move(ProgressRow::Program, 30), End(ProgressRow::Program, PhaseEnd::Failed),
                 kClearUpdate, Failed(UpdatePhase::Program, UpdateFault::NoReply)});
    const std::optional<RowFailure> marked = panel.FailedRow();
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->row, ProgressRow::Program);
    EXPECT_EQ(marked->pass.fault, UpdateFault::NoReply);
    // Kept: they tell nothing of a pass that runs before its first phase.
    EXPECT_TRUE(panel.PassRowsKept());
    Tell(panel, {Begin(ProgressRow::Flash)});
    EXPECT_FALSE(panel.FailedRow());
    EXPECT_FALSE(panel.PassRowsKept());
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
