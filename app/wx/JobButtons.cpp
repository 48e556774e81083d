#include "app/wx/JobButtons.h"

#include "common/Translatable.h"

namespace tolvane::wx {

bool WorkUnderWay(const JobActivity& activity, const PassRows& rows)
{
    const bool sending = rows.bootloader > 0 || rows.program > 0 || rows.flash > 0 || activity.passFlashModule;
    return activity.logJob.has_value() || (activity.passRunning && sending);
}

ButtonState JobButtonState(JobButton button, bool live, bool busy, bool connected, bool logAvailable)
{
    if (busy) {
        return {false, N_("Gesperrt, solange ein Update oder der Log l\xC3\xA4uft")};
    }
    if (live) {
        return {true, std::nullopt};
    }
    if (!connected) {
        return {false, N_("Kein Tester verbunden")};
    }
    if (button != JobButton::Update && !logAvailable) {
        return {false, N_("Der Log des Testers ist leer")};
    }
    return {false, std::nullopt};
}

} // namespace tolvane::wx
