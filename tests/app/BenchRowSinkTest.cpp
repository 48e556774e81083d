// A bench row's sink: what a pass on its tester tells becomes the row's state
// (the transfer in flight, the tester's restart) and its event lines (each
// module sent, each step of an old tester's power cycle once, not each
// second), and an identity refresh becomes the row's serial, revision and
// due count.

#include "app/BenchRowSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

class BenchRowSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rows.Arrived("1-2", "/dev/hidraw0", std::string("1-2"), "");
        rows.PassBegan("1-2");
    }
    std::string State() { return RowTexts(*rows.Row("1-2"), Untranslated).state; }
    std::vector<std::string> Sentences()
    {
        std::vector<std::string> told;
        for (const BenchEvent& event : rows.Take().events) {
            told.push_back(event.sentence != nullptr ? event.sentence : "");
        }
        return told;
    }

    RunContext run;
    BenchRows rows;
    BenchRowSink sink{run, rows, "1-2"};
};

TEST_F(BenchRowSinkTest, TheRowFollowsThePass)
{
    sink.PhaseBegan(PhaseStart{ProgressRow::Flash, 1, 1, 2});
    sink.PhaseMoved(ProgressRow::Flash, 40);
    EXPECT_EQ(State(), "Aktualisiere flash.bmw \xE2\x80\xA6");
    EXPECT_EQ(rows.Row("1-2")->percent, 40U);
    sink.PhaseMoved(ProgressRow::Log, 70);  // no log job on a bench row's bar
    EXPECT_EQ(rows.Row("1-2")->percent, 40U);
    sink.PhaseEnded(ProgressRow::Flash, PhaseEnd::Done);

    sink.PhaseBegan(PhaseStart{ProgressRow::Program, -1, 1, 1});
    EXPECT_EQ(State(), "Aktualisiere Programm \xE2\x80\xA6");  // the panel's words, not the history's
    sink.PhaseEnded(ProgressRow::Program, PhaseEnd::Done);

    sink.PhaseBegan(PhaseStart{ProgressRow::Bootloader, -1, 1, 1});
    for (const TesterWaitStep step : {TesterWaitStep::ForLeaving, TesterWaitStep::ForReturn}) {
        sink.TesterWaitIs(TesterWait{TesterWaitKind::Restart, step, 9});
        EXPECT_EQ(State(), "Tester startet neu (9 s)");
    }
    sink.TesterWaitIs(TesterWait{TesterWaitKind::Restart, TesterWaitStep::Back, 7});
    EXPECT_EQ(State(), "Aktualisiere Bootloader \xE2\x80\xA6");
    sink.PhaseEnded(ProgressRow::Bootloader, PhaseEnd::Failed);  // not sent: no line

    // An old tester's power cycle: each step told once, whatever the seconds.
    for (const unsigned seconds : {120U, 119U, 118U}) {
        sink.TesterWaitIs(TesterWait{TesterWaitKind::PowerCycle, TesterWaitStep::ForLeaving, seconds});
    }
    EXPECT_EQ(State(), "Tester abziehen und wieder anstecken (118 s)") << "the row says what to do";
    sink.TesterWaitIs(TesterWait{TesterWaitKind::PowerCycle, TesterWaitStep::ForReturn, 100});
    sink.TesterWaitIs(TesterWait{TesterWaitKind::PowerCycle, TesterWaitStep::ForReturn, 99});
    EXPECT_EQ(State(), "Tester wieder anstecken (99 s)");
    EXPECT_EQ(Sentences(), (std::vector<std::string>{"Tester abziehen und wieder anstecken",
                                                     "Tester wieder anstecken"}));
}

TEST_F(BenchRowSinkTest, ThePassEndTellsEachModuleWithItsVersionsAndTheResult)
{
    VersionSet tester;
    tester.Bootloader() = 205;
    tester.Flash(0) = 100;
    sink.ShowField(TesterField::HwRevision, "6");
    sink.ShowField(TesterField::Serial, "4712");
    sink.TesterVersionsRead(tester);
    sink.PhaseBegan(PhaseStart{ProgressRow::Program, -1, 1, 1});
    EXPECT_EQ(State(), "Aktualisiere Programm \xE2\x80\xA6");  // the panel's words, not the history's
    sink.PhaseEnded(ProgressRow::Program, PhaseEnd::Done);

    sink.PhaseBegan(PhaseStart{ProgressRow::Bootloader, -1, 1, 1});
    tester.Bootloader() = 260;
    sink.TesterVersionsRead(tester);  // back from its restart
    sink.PhaseBegan(PhaseStart{ProgressRow::Program, -1, 1, 1});
    sink.PhaseBegan(PhaseStart{ProgressRow::Flash, 0, 1, 2});
    tester.Flash(0) = 120;
    sink.TesterVersionsRead(tester);
    static_cast<void>(rows.Take());

    UpdateOutcome outcome;
    outcome.end = UpdateEnd::Failed;
    outcome.bootloaderSent = true;
    outcome.programSent = true;
    outcome.flashModulesSent = {0};
    sink.PassEnded(outcome);
    const std::vector<BenchEvent> events = rows.Take().events;
    ASSERT_EQ(events.size(), 4U);
    const std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
        {"{1} gesendet: {2}", {"Bootloader", "2.05 \xE2\x86\x92 2.60"}},
        {"{1} gesendet", {"Programm"}},
        {"{1} gesendet: {2}", {"flash.fls", "1.00 \xE2\x86\x92 1.20"}},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(events[i].tester, "4712");
        EXPECT_EQ(events[i].sentence, lines[i].first) << i;
        EXPECT_EQ(events[i].values, lines[i].second) << i;
    }
    ASSERT_TRUE(events[3].pass.has_value());
    EXPECT_EQ(events[3].pass->end, UpdateEnd::Failed);
}

TEST_F(BenchRowSinkTest, AnIdentityRefreshIdentifiesTheRow)
{
    VersionSet tester;
    tester.Flash(0) = 100;
    VersionSet files;
    files.Flash(0) = 150;
    sink.ShowField(TesterField::HwRevision, "6");
    sink.ShowField(TesterField::Serial, "4712");
    sink.TesterVersionsRead(tester);
    sink.FolderVersionsRead(files);  // the pass's scan, for the tester it has read
    const BenchRowTexts texts = RowTexts(*rows.Row("1-2"), Untranslated);
    EXPECT_EQ(texts.serial, "4712");
    EXPECT_EQ(texts.hwRevision, "6");
    EXPECT_EQ(texts.due, "1");

    // A refresh that could not read the revision leaves the row as it was.
    sink.ShowField(TesterField::HwRevision, "Unbekannt");
    sink.ShowField(TesterField::Serial, "Unbekannt");
    sink.TesterVersionsRead(VersionSet{});
    EXPECT_EQ(RowTexts(*rows.Row("1-2"), Untranslated).serial, "4712");
}

} // namespace
} // namespace tolvane
