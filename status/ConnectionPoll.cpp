#include "status/ConnectionPoll.h"

namespace tolvane {

// Placeholder until this job is built.
void PollConnection(CPanelData&) {}
void ResetIdentity(CPanelData&) {}

} // namespace tolvane
