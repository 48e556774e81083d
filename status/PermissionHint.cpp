#include "status/PermissionHint.h"

namespace tolvane {

std::string PermissionHintText()
{
    return std::string("Ein Tester ist angeschlossen, kann aber nicht geöffnet werden: keine Zugriffsrechte.\n\n"
                       "Die udev-Regel ") +
           kUdevRuleFile + " gehört nach " + kUdevRuleFolder +
           " (das Paket tolvane bringt sie mit). Danach den Tester abziehen und wieder anstecken.";
}

bool HintAtMissingPermission(JobSink& sink, const CHidDevice& device)
{
    // The poll runs every 300 ms: once told, the technician is not asked to
    // close the same box again in this run.
    bool& shown = sink.Run().permissionHintShown;
    if (!device.PermissionDenied() || shown) {
        return false;
    }
    shown = true;
    sink.Notice(PermissionHintText(), "");
    return true;
}

} // namespace tolvane
