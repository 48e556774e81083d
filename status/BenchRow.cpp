#include "status/BenchRow.h"

#include "common/DisplayFormat.h"
#include "common/EscapedText.h"

namespace tolvane {

namespace {

// "Tester wieder anstecken (87 s)": the wait's text and the seconds it has left.
std::string WaitText(const std::string& text, const TesterWait& wait, TextTranslation translate)
{
    return FillIn(translate(N_("{1} ({2} s)")), {text, std::to_string(wait.secondsLeft)});
}

} // namespace

BenchRowState RowState(const BenchRowFacts& facts)
{
    if (facts.state == ArrivalState::Serving) {
        const bool waits = facts.wait && (facts.wait->step == TesterWaitStep::ForLeaving ||
                                          facts.wait->step == TesterWaitStep::ForReturn);
        if (waits) {
            return facts.wait->kind == TesterWaitKind::Restart ? BenchRowState::Restarting : BenchRowState::PowerCycling;
        }
        return facts.transfer ? BenchRowState::Updating : BenchRowState::Connected;
    }
    if (facts.heldBy) {
        return BenchRowState::InUse;
    }
    if (facts.last && (facts.state == ArrivalState::Served || facts.state == ArrivalState::Failed)) {
        return facts.last->endedWell ? BenchRowState::Done : BenchRowState::Failed;
    }
    return BenchRowState::Connected;
}

std::string InUseText(const TesterHolder& holder, TextTranslation translate)
{
    const std::string pid = std::to_string(holder.pid);
    if (holder.program.empty()) {
        return holder.pid > 0 ? FillIn(translate(N_("In Benutzung: pid {1}")), {pid}) : translate(N_("In Benutzung"));
    }
    const std::string program = EscapedText(holder.program);
    return holder.pid > 0 ? FillIn(translate(N_("In Benutzung: {1}, pid {2}")), {program, pid})
                          : FillIn(translate(N_("In Benutzung: {1}")), {program});
}

std::string LastPassText(const LastPass& last, TextTranslation translate)
{
    if (last.endedWell) {
        return translate(kDoneText);
    }
    const std::string step = last.shownStep ? last.shownStep(translate) : EscapedText(last.step);
    const std::string reason = last.shownReason ? last.shownReason(translate) : EscapedText(last.reason);
    if (step.empty() && reason.empty()) {
        return translate(N_("Fehlgeschlagen"));
    }
    if (step.empty() || reason.empty()) {
        return FillIn(translate(N_("Fehlgeschlagen: {1}")), {step.empty() ? reason : step});
    }
    return FillIn(translate(N_("Fehlgeschlagen: {1}, {2}")), {step, reason});
}

std::string RowStateText(const BenchRowFacts& facts, TextTranslation translate)
{
    switch (RowState(facts)) {
    case BenchRowState::Restarting:
        return WaitText(translate(N_("Tester startet neu")), *facts.wait, translate);
    case BenchRowState::PowerCycling:
        // What to do now, as the panel's status line says it.
        return WaitText(translate(facts.wait->step == TesterWaitStep::ForLeaving
                                      ? N_("Tester abziehen und wieder anstecken")
                                      : N_("Tester wieder anstecken")),
                        *facts.wait, translate);
    case BenchRowState::Updating:
        // The phase's word is the window's own ("Programm"), translated as
        // its sentence is; a flash module's name has no entry and stays.
        return FillIn(translate(N_("Aktualisiere {1} \xE2\x80\xA6")),
                      {EscapedText(facts.transfer->empty() ? "" : translate(facts.transfer->c_str()))});
    case BenchRowState::InUse:
        return InUseText(*facts.heldBy, translate);
    case BenchRowState::Done:
    case BenchRowState::Failed:
        return LastPassText(*facts.last, translate);
    case BenchRowState::Connected:
        break;
    }
    return translate(N_("Verbunden"));
}

} // namespace tolvane
