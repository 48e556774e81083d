#pragma once
// The update engine: one pass brings the tester's bootloader, program and flash
// modules up to the image files' versions, automatically or on request.
//
// Worker thread only.

#include "common/PanelData.h"

namespace tolvane {

void RunUpdatePass(CPanelData& dlg);

} // namespace tolvane
