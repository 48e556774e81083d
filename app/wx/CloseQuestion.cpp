/*
 * Decides whether closing needs a question and words it from the running job and the panel's rows.
 * CloseQuestionFor tries the update pass first, through PassTarget, and turns to the log job when
 * the pass has no target to name.
 */
#include "app/wx/CloseQuestion.h"

#include "common/ImageSlot.h"
#include "history/HistoryRecords.h"

namespace tolvane::wx {

namespace {
// The literal is split because a hex escape takes in every hex digit that follows, and the "e" of
// "en" is one.
constexpr const char* kCaption = "Tolvane schlie\xC3\x9F" "en?";
constexpr const char* kStopAsk = "Nach dem laufenden Block abbrechen und schlie\xC3\x9F" "en?";
} // namespace

std::optional<std::string> PassTarget(const JobActivity& activity, const PassRows& rows)
{
    if (!activity.passRunning) {
        return std::nullopt;
    }
    // The rows are tested from flash back to bootloader, as earlier rows may still hold their
    // values: bootloader 100, program 40 and flash 0 give "Programm".
    if (activity.passFlashModule && rows.flash > 0) {
        if (rows.flashDone) {
            // Falling through here would name the program or bootloader row, although flash has
            // finished.
            return std::nullopt;
        }
        // The module number counts from the first flash slot, so module 0 is slot kFirstFlashSlot
        // itself.
        return HistoryTarget(kFirstFlashSlot + *activity.passFlashModule);
    }
    if (rows.program > 0) {
        return std::string("Programm");
    }
    if (rows.bootloader > 0) {
        return std::string("Bootloader");
    }
    return std::nullopt;
}

std::optional<CloseQuestion> CloseQuestionFor(const JobActivity& activity, const PassRows& rows)
{
    if (const std::optional<std::string> target = PassTarget(activity, rows)) {
        return CloseQuestion{"Ein Update l\xC3\xA4uft: " + *target + " wird gerade \xC3\xBC" "bertragen.\n" + kStopAsk +
                                 "\nDer Tester bleibt dann mit " + *target +
                                 " und allem, was danach f\xC3\xA4llig ist, nicht aktualisiert.",
                             kCaption};
    }
    if (!activity.logJob) {
        return std::nullopt;
    }
    const std::string what = *activity.logJob == LogJobKind::Download ? "Der Log des Testers wird gerade gelesen."
                                                                      : "Der Druckbericht wird gerade erstellt.";
    return CloseQuestion{what + "\n" + kStopAsk + "\nDer Log bleibt dann auf dem Tester, es wird nichts geschrieben.",
                         kCaption};
}

} // namespace tolvane::wx
