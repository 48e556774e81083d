#pragma once
// The firmware folder scan: finds each slot's image file, loads it when its
// tag changed, checks it and takes its versions into the images' FileVersions
// and the sink's folder fields.
//
// The thread that runs the jobs.

#include <cstdint>
#include <string>

#include "common/ImageSlot.h"
#include "common/JobSink.h"

namespace tolvane {

// folder: the firmware folder, as the technician gave it. hwRevision: the
// tester's (0 when none is identified); it decides which of a slot's file
// names counts.
void ScanFirmwareFolder(FirmwareImages& images, std::uint8_t hwRevision, const std::string& folder, JobSink& sink);

} // namespace tolvane
