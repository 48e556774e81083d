#include "servicelog/ServiceReport.h"

namespace tolvane {

// Placeholder until this job is built.
void ServiceReportJob(CPanelData&) {}

} // namespace tolvane
