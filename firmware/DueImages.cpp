#include "firmware/DueImages.h"

#include "firmware/UpdateDecisions.h"

namespace tolvane {

DueImages DueInAutoMode(const VersionSet& device, const VersionSet& file, std::uint8_t hwRevision)
{
    DueImages due;
    if (hwRevision == 0) {
        return due;
    }
    UpdateChoices choices;
    choices.autoMode = true;
    due.bootloader = BootloaderPhaseDue(device.Bootloader(), file.Bootloader(), choices);
    due.program = ProgramPhaseDue(device, file, choices);
    for (unsigned j = 0; j < kFlashModuleCount; ++j) {
        // Auto mode alone takes no selection into account.
        constexpr std::uint8_t kNoSelection = 0;
        due.flashModules += FlashModuleDue(j, device, file, choices, kNoSelection, hwRevision) ? 1U : 0U;
    }
    return due;
}

} // namespace tolvane
