#pragma once
// The firmware folder scan: finds each slot's image file, loads it when its
// tag changed, checks it and takes its versions into FileVersions and the panel.
//
// Worker thread only.

#include "common/PanelData.h"

namespace tolvane {

void ScanFirmwareFolder(CPanelData& dlg);

} // namespace tolvane
