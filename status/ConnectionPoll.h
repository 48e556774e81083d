#pragma once
// The connection poll that runs first in every cycle: finds the tester, keeps
// the status line current and, when asked, reads the tester's identity and
// versions into HwRevision, DeviceVersions and the panel texts.
//
// Worker thread only.

#include <array>
#include <string>

#include "common/PanelData.h"
#include "common/VersionSet.h"

namespace tolvane {

inline constexpr const char* kConnectedText = "Verbindung hergestellt";
inline constexpr const char* kNotConnectedText = "Nicht verbunden";
// Dots after kNotConnectedText run 1..kMaxDotCount, then 0 again.
inline constexpr unsigned kMaxDotCount = 10;

// Every text that the last identity refresh produced by the panel's rules,
// the list entries that are not selected included: "%d" of the revision and
// the serial, "%2.2f" of each version word that was read ("0.00" where the
// panel shows it), "Unbekannt" for what was not read or is not shown.
struct IdentityTexts {
    std::string hwRevision;
    std::string serial;
    std::string bootloader;
    std::array<std::string, kProgramModuleCount> modules;
    std::array<std::string, kFlashModuleCount> flash;
};

// Points the frames at pdevice, runs discovery and acts on the outcome: status
// line, first-connect actions, identity refresh (first find, or RefreshRequest),
// or, when a connected tester has gone, ResetIdentity.
void PollConnection(CPanelData& dlg);
// Called when the poll first finds a tester: the timer drives the log buttons
// from now on, "Update:" is enabled. The mirror of ResetIdentity.
void EnableTesterButtons(CPanelData& dlg);
// Identity texts back to "Unbekannt", HwRevision 0, the tester's three buttons
// disabled, LogButtonsLive cleared. Leaves m_StatusText and DeviceVersions.
void ResetIdentity(CPanelData& dlg);
// What the last refresh produced; all "Unbekannt" at start and again after
// each ResetIdentity, as the panel's texts are. Worker thread, or once it has
// ended.
const IdentityTexts& LastIdentityTexts();

// The identity queries, each one exchange (two for many program modules) on
// the frames PollConnection pointed at. Each writes its texts ("Unbekannt" for
// what was not read) and returns false when an exchange failed.
// HwRevision: raised to 4 at least; kept as it was on failure.
bool QueryHwRevision(std::string& text);
bool QuerySerialNumber(std::string& text);
// DeviceVersions word 0; cleared before the exchange.
bool QueryBootloaderVersion(std::string& text);
// DeviceVersions program-module and flash words, read in the layout that the
// bootloader word of DeviceVersions selects: query the bootloader first.
bool QueryModuleVersions(std::array<std::string, kProgramModuleCount>& texts);
bool QueryFlashVersions(std::array<std::string, kFlashModuleCount>& texts);

} // namespace tolvane
