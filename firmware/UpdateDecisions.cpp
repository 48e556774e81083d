#include "firmware/UpdateDecisions.h"

namespace tolvane {

bool BootloaderPhaseDue(std::uint32_t deviceBootloader, std::uint32_t fileBootloader, const UpdateChoices& choices)
{
    return (OutOfDate(deviceBootloader, fileBootloader) && choices.autoMode) ||
           (choices.manualRequest && choices.updateBootloader);
}

bool ProgramPhaseDue(const VersionSet& device, const VersionSet& file, const UpdateChoices& choices)
{
    bool anyOutOfDate = false;
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        anyOutOfDate = anyOutOfDate || OutOfDate(device.Module(i), file.Module(i));
    }
    return (anyOutOfDate && choices.autoMode) || (choices.manualRequest && choices.updatePrograms);
}

bool FlashModuleDue(unsigned j, const VersionSet& device, const VersionSet& file, const UpdateChoices& choices,
                    std::uint8_t selection, std::uint8_t hwRevision)
{
    if (j >= kFlashModuleCount) {
        return false;
    }
    if (j != 0 && hwRevision < kFirstMultiFlashHwRevision) {
        return false;
    }
    const bool selected = j == selection;
    // While "Update:" is pending, at most the selected module goes; out-of-date
    // modules that were not selected wait for a later pass.
    if (OutOfDate(device.Flash(j), file.Flash(j)) && choices.autoMode) {
        return !choices.manualRequest || selected;
    }
    return choices.manualRequest && choices.updateFlash && selected;
}

AfterBootloader StepAfterBootloader(std::uint32_t bootloaderVersionAtStart, bool bootloaderNs,
                                    std::uint8_t hwRevision)
{
    if (bootloaderVersionAtStart < kRestartingBootloaderVersion) {
        return AfterBootloader::ConfirmUnplug;
    }
    const bool selfRestarting = hwRevision >= kSelfRestartingHwRevision;
    if (selfRestarting) {
        return AfterBootloader::Wait;
    }
    return bootloaderNs ? AfterBootloader::RestartThenWait : AfterBootloader::Continue;
}

std::uint8_t TransferProgress(std::uint32_t remaining, std::uint32_t total)
{
    if (total == 0 || remaining > total) {
        return kFullProgress;  // outside the contract; never a division by zero
    }
    // Payloads are at most 10000000 bytes, so remaining * 100 fits 32 bits; the
    // wider product gives the same quotient and stays right for any length.
    const std::uint64_t left = std::uint64_t{remaining} * kFullProgress / total;
    return static_cast<std::uint8_t>(kFullProgress - left);
}

bool SlotIsSendable(const ImageSlot& slot)
{
    return slot.holdsValidImage && slot.buffer != nullptr && slot.payloadLength != 0 &&
           slot.payloadLength <= slot.capacity;
}

} // namespace tolvane
