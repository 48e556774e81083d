#include "service/ServiceRun.h"

#include "service/Startup.h"

namespace tolvane {

ServiceRun::~ServiceRun() { EndRun(*this); }

} // namespace tolvane
