#include "firmware/FolderScan.h"

namespace tolvane {

// Placeholder until this job is built.
void ScanFirmwareFolder(CPanelData&) {}

} // namespace tolvane
