#include "status/PermissionHint.h"

#include "common/Translatable.h"

namespace tolvane {

std::string PermissionHintText()
{
    // One sentence as written, so that the window finds it in its catalogue.
    return N_("Ein Tester ist angeschlossen, kann aber nicht geöffnet werden: keine Zugriffsrechte.\n\n"
              "Die udev-Regel 70-tolvane-tester.rules gehört nach /usr/lib/udev/rules.d (das Paket tolvane-cli bringt "
              "sie mit). Danach den Tester abziehen und wieder anstecken.");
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
