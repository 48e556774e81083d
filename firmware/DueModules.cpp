#include "firmware/DueModules.h"

#include <algorithm>

#include "firmware/UpdateDecisions.h"

namespace tolvane {

std::size_t DueModules::Count() const
{
    return (bootloader ? 1 : 0) + static_cast<std::size_t>(std::count(modules.begin(), modules.end(), true)) +
           static_cast<std::size_t>(std::count(flash.begin(), flash.end(), true));
}

DueModules DueFrom(const VersionSet& device, const VersionSet& files, std::uint8_t hwRevision)
{
    DueModules due;
    if (hwRevision == 0) {
        return due;
    }
    UpdateChoices choices;
    choices.autoMode = true;
    due.bootloader = BootloaderPhaseDue(device.Bootloader(), files.Bootloader(), choices);
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        due.modules[i] = OutOfDate(device.Module(i), files.Module(i));
    }
    for (unsigned j = 0; j < kFlashModuleCount; ++j) {
        // Auto mode alone takes no selection into account.
        constexpr std::uint8_t kNoSelection = 0;
        due.flash[j] = FlashModuleDue(j, device, files, choices, kNoSelection, hwRevision);
    }
    return due;
}

} // namespace tolvane
