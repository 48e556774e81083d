#include "servicelog/LogDownload.h"

namespace tolvane {

// Placeholder until this job is built.
void LogDownloadJob(CPanelData&) {}

} // namespace tolvane
