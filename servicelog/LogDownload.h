#pragma once
// Downloads the tester's service log into the chosen .log file, closed by a
// LogTrailer, then clears the log on the tester; hands back what it did.
//
// Worker thread only.

#include "common/PanelData.h"
#include "servicelog/LogJobOutcome.h"

namespace tolvane {

LogJobOutcome LogDownloadJob(CPanelData& dlg);

} // namespace tolvane
