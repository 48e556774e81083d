#pragma once
// The update engine: one pass brings the tester's bootloader, program and flash
// modules up to the image files' versions, automatically or on request, and
// hands back what it did.
//
// Worker thread only.

#include "common/PanelData.h"
#include "firmware/UpdateOutcome.h"

namespace tolvane {

UpdateOutcome RunUpdatePass(CPanelData& dlg);

} // namespace tolvane
