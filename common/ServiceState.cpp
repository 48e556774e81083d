#include "common/ServiceState.h"

namespace tolvane {

SharedState ServiceState;

} // namespace tolvane
