#pragma once
// The firmware folder scan: finds each slot's image file, loads it when its
// tag changed, checks it and takes its versions into the images' FileVersions
// and the panel.
//
// The thread that runs the jobs.

#include <cstdint>

#include "common/ImageSlot.h"
#include "common/PanelData.h"

namespace tolvane {

// hwRevision: the tester's (0 when none is identified); it decides which of a
// slot's file names counts.
void ScanFirmwareFolder(FirmwareImages& images, std::uint8_t hwRevision, CPanelData& dlg);

} // namespace tolvane
