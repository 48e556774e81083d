#pragma once
// Builds the service report from the date, the template and the log's text
// records, stores it under the first free number and opens it.
//
// Worker thread only.

#include "common/PanelData.h"

namespace tolvane {

void ServiceReportJob(CPanelData& dlg);

} // namespace tolvane
