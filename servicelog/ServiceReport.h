#pragma once
// Builds the service report from the date, the template and the log's text
// records, stores it under the first free number and opens it; hands back
// what it did.
//
// Worker thread only.

#include "common/PanelData.h"
#include "servicelog/LogJobOutcome.h"

namespace tolvane {

LogJobOutcome ServiceReportJob(CPanelData& dlg);

} // namespace tolvane
