#include "app/ServiceState.h"

namespace tolvane {

SharedState ServiceState;

} // namespace tolvane
