#include "service/ServiceState.h"

namespace tolvane {

SharedState ServiceState;

} // namespace tolvane
