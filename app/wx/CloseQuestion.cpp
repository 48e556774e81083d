#include "app/wx/CloseQuestion.h"

#include "app/wx/WindowTranslations.h"
#include "common/ImageSlot.h"
#include "common/Translatable.h"
#include "history/HistoryRecords.h"

namespace tolvane::wx {

namespace {
constexpr const char* kCaption = N_("Tolvane schlie\xC3\x9F" "en?");
} // namespace

std::string SlotWord(std::size_t slot)
{
    if (slot == kBootloaderSlot) {
        return "Bootloader";
    }
    return slot == kProgramSlot ? Tr("Programm") : HistoryTarget(slot);
}

std::optional<std::string> PassTarget(const JobActivity& activity, const PassRows& rows)
{
    if (!activity.passRunning) {
        return std::nullopt;
    }
    if (activity.passFlashModule && rows.flash > 0) {
        if (rows.flashDone) {
            return std::nullopt;
        }
        return SlotWord(kFirstFlashSlot + *activity.passFlashModule);
    }
    if (rows.program > 0) {
        return SlotWord(kProgramSlot);
    }
    if (rows.bootloader > 0) {
        return SlotWord(kBootloaderSlot);
    }
    return std::nullopt;
}

std::optional<CloseQuestion> CloseQuestionFor(const JobActivity& activity, const PassRows& rows)
{
    if (const std::optional<std::string> target = PassTarget(activity, rows)) {
        return CloseQuestion{FillIn(Tr("Ein Update l\xC3\xA4uft: {1} wird gerade \xC3\xBC" "bertragen.\n"
                                        "Nach dem laufenden Block abbrechen und schlie\xC3\x9F" "en?\n"
                                        "Der Tester bleibt dann mit {1} und allem, was danach "
                                        "f\xC3\xA4llig ist, nicht aktualisiert."),
                                     {*target}),
                             Tr(kCaption)};
    }
    if (!activity.logJob) {
        return std::nullopt;
    }
    const std::string text =
        *activity.logJob == LogJobKind::Download
            ? Tr("Der Log des Testers wird gerade gelesen.\n"
                 "Nach dem laufenden Block abbrechen und schlie\xC3\x9F" "en?\n"
                 "Der Log bleibt dann auf dem Tester, es wird nichts geschrieben.")
            : Tr("Der Druckbericht wird gerade erstellt.\n"
                 "Nach dem laufenden Block abbrechen und schlie\xC3\x9F" "en?\n"
                 "Der Log bleibt dann auf dem Tester, es wird nichts geschrieben.");
    return CloseQuestion{text, Tr(kCaption)};
}

bool AskedTransferEnded(const JobActivity& asked, const JobActivity& now)
{
    if (asked.passRunning) {
        return !now.passRunning || now.passesBegun != asked.passesBegun;
    }
    return now.logJob != asked.logJob;
}

} // namespace tolvane::wx
