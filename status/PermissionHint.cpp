#include "status/PermissionHint.h"

#include <atomic>

namespace tolvane {

namespace {

// The poll runs every 300 ms: once told, the technician is not asked to
// close the same box again in this run. Atomic because the worker of one run
// and a test's reset may sit on different threads.
std::atomic<bool> hintShown{false};

} // namespace

std::string PermissionHintText()
{
    return std::string("Ein Tester ist angeschlossen, kann aber nicht geöffnet werden: keine Zugriffsrechte.\n\n"
                       "Die udev-Regel ") +
           kUdevRuleFile + " gehört nach " + kUdevRuleFolder +
           " (das Paket tolvane bringt sie mit). Danach den Tester abziehen und wieder anstecken.";
}

bool HintAtMissingPermission(CPanelData& dlg, const CHidDevice& device)
{
    if (!device.PermissionDenied() || hintShown.exchange(true)) {
        return false;
    }
    dlg.ShowMessage(PermissionHintText(), "");
    return true;
}

void ResetPermissionHintForTests() { hintShown.store(false); }

} // namespace tolvane
