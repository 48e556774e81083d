#pragma once
// The update engine's decisions and arithmetic, as pure functions: which phase
// or flash module a pass sends, what follows a bootloader transfer, the
// progress of a transfer, and whether a slot's image may be sent at all.
// Any thread; no shared state is read here.

#include <cstdint>

#include "common/ImageSlot.h"
#include "common/VersionSet.h"

namespace tolvane {

// A tester bootloader from this version on restarts without the technician
// pulling the cable.
inline constexpr std::uint32_t kRestartingBootloaderVersion = 206;
// From this hardware revision on the tester restarts by itself after a
// bootloader transfer; below it, "BootLoader NS" asks for RestartDevice.
inline constexpr std::uint8_t kSelfRestartingHwRevision = 6;
// Flash modules other than module 0 go only to testers of this revision or more.
inline constexpr std::uint8_t kFirstMultiFlashHwRevision = 2;
inline constexpr std::uint8_t kFullProgress = 100;

// What the technician asks of one pass.
struct UpdateChoices {
    bool autoMode = false;          // "Auto mode": every pass brings out-of-date parts up to date
    bool manualRequest = false;     // "Update:" was pressed: this pass sends the ticked rows
    bool updateBootloader = false;  // the bootloader row is ticked
    bool updatePrograms = false;    // the program row is ticked
    bool updateFlash = false;       // the flash row is ticked
};

// Version words compare unsigned; a device word strictly below the file word is
// out of date, so a file word of 0 (no valid file) never is.
constexpr bool OutOfDate(std::uint32_t deviceWord, std::uint32_t fileWord) { return deviceWord < fileWord; }

bool BootloaderPhaseDue(std::uint32_t deviceBootloader, std::uint32_t fileBootloader, const UpdateChoices& choices);
// The whole program image goes once when any of the 16 modules is out of date.
bool ProgramPhaseDue(const VersionSet& device, const VersionSet& file, const UpdateChoices& choices);
// Flash module j (0..12); `selection` is the flash list's selection as taken
// when the flash phase began, as a byte.
bool FlashModuleDue(unsigned j, const VersionSet& device, const VersionSet& file, const UpdateChoices& choices,
                    std::uint8_t selection, std::uint8_t hwRevision);

// What follows BootloaderEnd.
enum class AfterBootloader {
    ConfirmUnplug,     // old bootloader: the technician pulls the cable and confirms
    RestartThenWait,   // send RestartDevice, then wait for the tester to leave and return
    Wait,              // the tester restarts by itself: wait for it
    Continue,          // no restart to wait for
};
AfterBootloader StepAfterBootloader(std::uint32_t bootloaderVersionAtStart, bool bootloaderNs,
                                    std::uint8_t hwRevision);

// 100 - floor(remaining * 100 / total) for remaining <= total, total > 0.
// Reaches 100 once less than a hundredth of the payload remains.
std::uint8_t TransferProgress(std::uint32_t remaining, std::uint32_t total);

// True when the slot holds an image that passed its checksum and whose payload
// lies inside the buffer: only such bytes ever go to the tester.
bool SlotIsSendable(const ImageSlot& slot);

} // namespace tolvane
