#include "app/wx/TesterWaitTexts.h"

#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"

namespace tolvane::wx {

namespace {

constexpr const char* kRestarting = N_("Tester startet neu \xE2\x80\x93 nicht abziehen");
constexpr const char* kBackFromRestart = N_("Tester nach dem Neustart zur\xC3\xBC" "ck");
// What the technician is to do while the pass waits for an old tester's power cycle.
constexpr const char* kUnplugNow = N_("Tester abziehen und wieder anstecken");
constexpr const char* kPlugBackNow = N_("Tester wieder anstecken");
constexpr const char* kPluggedBack = N_("Tester wieder angesteckt");

// The step's own text, without the seconds; nothing for an end.
const char* StepText(const TesterWait& wait)
{
    switch (wait.step) {
    case TesterWaitStep::ForLeaving: return wait.kind == TesterWaitKind::Restart ? kRestarting : kUnplugNow;
    case TesterWaitStep::ForReturn: return wait.kind == TesterWaitKind::Restart ? kRestarting : kPlugBackNow;
    case TesterWaitStep::Back:
    case TesterWaitStep::Over: break;
    }
    return nullptr;
}

} // namespace

bool WaitLasts(const TesterWait& wait)
{
    return wait.step == TesterWaitStep::ForLeaving || wait.step == TesterWaitStep::ForReturn;
}

std::optional<std::string> WaitStatusText(const TesterWait& wait)
{
    const char* text = StepText(wait);
    if (text == nullptr) {
        return std::nullopt;
    }
    return FillIn(Tr("{1} ({2} s)"), {Tr(text), std::to_string(wait.secondsLeft)});
}

std::optional<std::string> WaitEventText(const TesterWait& before, const TesterWait& now)
{
    const bool sameWait = WaitLasts(before) && before.kind == now.kind;
    if (sameWait && before.step == now.step) {
        return std::nullopt;
    }
    if (now.step == TesterWaitStep::Back) {
        return Tr(now.kind == TesterWaitKind::Restart ? kBackFromRestart : kPluggedBack);
    }
    // A restart is one line from its start to its end, wherever the tester is.
    if (now.kind == TesterWaitKind::Restart && sameWait) {
        return std::nullopt;
    }
    if (const char* text = StepText(now)) {
        return Tr(text);
    }
    return std::nullopt;
}

} // namespace tolvane::wx
