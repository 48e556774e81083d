#pragma once
// The connection poll that runs first in every cycle: finds the tester, keeps
// the status line current and, when asked, reads the tester's identity and
// versions into HwRevision, DeviceVersions and the panel texts.
//
// Worker thread only.

#include <string>

#include "app/PanelData.h"

namespace tolvane {

void PollConnection(CPanelData& dlg);
void ResetIdentity(CPanelData& dlg);

// The identity queries: each writes its texts and returns false on failure
// (texts "Unbekannt").
bool QueryHwRevision(std::string& text);
bool QuerySerialNumber(std::string& text);
bool QueryBootloaderVersion(std::string& text);
bool QueryModuleVersions(std::string (&texts)[16]);
bool QueryFlashVersions(std::string (&texts)[13]);

} // namespace tolvane
