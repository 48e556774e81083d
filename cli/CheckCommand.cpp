#include "cli/CheckCommand.h"

#include "cli/CheckReport.h"
#include "firmware/FolderCheck.h"

namespace tolvane::cli {

int RunCheckCommand(const CliCommand& command, const CliSystem& system)
{
    const FolderCheck check = CheckFirmwareFolder(ResolveFolder(command, system), system.run.signatures);
    system.out(command.json ? FormatCheckJson(check) : FormatCheckText(check));
    return check.Passes() ? kExitDone : kExitFailed;
}

} // namespace tolvane::cli
