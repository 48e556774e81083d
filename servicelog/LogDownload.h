#pragma once
// Downloads the tester's service log into the chosen .log file, closed by a
// LogTrailer, then clears the log on the tester.
//
// Worker thread only.

#include "common/PanelData.h"

namespace tolvane {

void LogDownloadJob(CPanelData& dlg);

} // namespace tolvane
