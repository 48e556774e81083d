/*
 * Binds a session to its backend, reply limits and borrowed stop flag.
 */
#include "device/TesterSession.h"

namespace tolvane {

TesterSession::TesterSession(HidBackend& backend, ReplyLimits limits, const SharedByte& keepRunning)
    : device_(backend, limits), keepRunning_(keepRunning)
{
}

} // namespace tolvane
