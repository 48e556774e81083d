#include "firmware/UpdateEngine.h"

namespace tolvane {

// Placeholder until this job is built.
void RunUpdatePass(CPanelData&) {}

} // namespace tolvane
