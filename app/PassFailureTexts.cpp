#include "app/PassFailureTexts.h"

#include "common/ImageSlot.h"
#include "common/VersionSet.h"
#include "device/Commands.h"
#include "history/HistoryRecords.h"

namespace tolvane {

namespace {

std::string PhaseName(UpdatePhase phase, TextTranslation translate)
{
    switch (phase) {
    case UpdatePhase::Bootloader: return "Bootloader";
    case UpdatePhase::Program: return translate(N_("Programm"));
    case UpdatePhase::Flash: break;
    }
    return "Flash";
}

} // namespace

const char* FaultText(UpdateFault fault)
{
    switch (fault) {
    case UpdateFault::NoReply: return N_("keine Antwort");
    case UpdateFault::WrongReply: return N_("falsche Antwort");
    case UpdateFault::TesterLeft: return N_("Tester getrennt");
    case UpdateFault::NotBackAfterRestart: return N_("Tester nach dem Neustart nicht zur\xC3\xBC" "ck");
    case UpdateFault::ImageDamaged: return N_("Datei besch\xC3\xA4" "digt");
    case UpdateFault::AnotherTester: return N_("anderer Tester nach dem Neustart");
    case UpdateFault::NotUnplugged: return N_("Tester nicht abgezogen");
    case UpdateFault::NotReplugged: return N_("Tester nicht wieder angesteckt");
    case UpdateFault::NoTester:
    case UpdateFault::None: break;
    }
    return N_("Fehler");
}

std::string FailedStepText(const UpdateOutcome& outcome, TextTranslation translate)
{
    const std::string module = outcome.flashModule && *outcome.flashModule < kFlashModuleCount
                                   ? HistoryTarget(kFirstFlashSlot + *outcome.flashModule)
                                   : PhaseName(outcome.phase, translate);
    if (outcome.command == 0) {
        return module;
    }
    return FillIn(translate(N_("{1} f\xC3\xBCr {2}")), {CommandName(outcome.command), module});
}

} // namespace tolvane
