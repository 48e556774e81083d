#pragma once
// The connection poll that runs first in every cycle: finds the session's
// tester, keeps the status line current and, when asked, reads the tester's
// identity and versions into the session (HwRevision, DeviceVersions,
// Identity) and the sink's fields.
//
// The thread that runs the session's jobs.

#include <array>
#include <string>

#include "common/JobSink.h"
#include "common/Translatable.h"
#include "common/VersionSet.h"
#include "device/TesterSession.h"

namespace tolvane {

inline constexpr const char* kConnectedText = N_("Verbindung hergestellt");
inline constexpr const char* kNotConnectedText = N_("Nicht verbunden");
// Dots after kNotConnectedText run 1..kMaxDotCount, then 0 again.
inline constexpr unsigned kMaxDotCount = 10;

// What a poll found.
enum class PollResult {
    Connected,         // the tester is open (and was refreshed if that was due)
    Absent,            // no tester is attached
    HeldElsewhere,     // a tester is attached but another program holds it (the device says who)
    PermissionDenied,  // a tester is attached but may not be opened (the udev rule is missing)
};

// Runs discovery on the session's device and acts on the outcome: status line,
// first-connect actions, identity refresh (first find, or RefreshRequest),
// or, when a connected tester has gone, ResetIdentity.
PollResult PollConnection(TesterSession& session, JobSink& sink);
// Called when the poll first finds a tester: the sink hears TesterCame, the
// timer drives the log buttons from now on, "Update:" is enabled. The mirror
// of ResetIdentity.
void EnableTesterButtons(TesterSession& session, JobSink& sink);
// The sink hears TesterLeft; identity texts back to "Unbekannt" (in the sink
// and in the session), HwRevision 0, the tester's three buttons not live,
// LogButtonsLive cleared. Leaves the status line and DeviceVersions.
void ResetIdentity(TesterSession& session, JobSink& sink);

// The identity queries, each one exchange (two for many program modules) with
// the session's tester. Each writes its texts ("Unbekannt" for what was not
// read) and returns false when an exchange failed.
// HwRevision: raised to 4 at least; kept as it was on failure.
bool QueryHwRevision(TesterSession& session, std::string& text);
bool QuerySerialNumber(TesterSession& session, std::string& text);
// DeviceVersions word 0; cleared before the exchange.
bool QueryBootloaderVersion(TesterSession& session, std::string& text);
// DeviceVersions program-module and flash words, read in the layout that the
// bootloader word of DeviceVersions selects: query the bootloader first.
bool QueryModuleVersions(TesterSession& session, std::array<std::string, kProgramModuleCount>& texts);
bool QueryFlashVersions(TesterSession& session, std::array<std::string, kFlashModuleCount>& texts);

} // namespace tolvane
