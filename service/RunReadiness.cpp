#include "service/RunReadiness.h"

#include "common/DisplayFormat.h"
#include "device/CHidDevice.h"

namespace tolvane {

const std::optional<TesterHolder>& HeldElsewhere(const TesterSession& session)
{
    static const std::optional<TesterHolder> none;  // a constant, no state of a run
    return !session.Connected.IsRaised() ? session.Device().HeldBy() : none;
}

RunReadiness JudgeReadiness(const TesterSession& session, const std::optional<TesterSelector>& selector)
{
    if (const std::optional<TesterHolder>& holder = HeldElsewhere(session)) {
        return {session.StopRequested() ? Readiness::HeldWhileStopped : Readiness::Held, holder};
    }
    if (!session.Connected.IsRaised()) {
        return {session.Device().PermissionDenied() ? Readiness::PermissionDenied : Readiness::NotFound, {}};
    }
    // Chosen by the serial string of its USB descriptor; the number the tester
    // itself reports is the one the user means.
    if (selector && selector->kind == TesterSelector::Kind::Serial && session.Identity.serial != kUnknownText &&
        session.Identity.serial != selector->value) {
        return {Readiness::OtherSerial, {}};
    }
    if (session.HwRevision.Load() == 0) {
        return {Readiness::NotAnswering, {}};
    }
    if (session.StopRequested()) {
        return {Readiness::Stopped, {}};
    }
    return {};
}

} // namespace tolvane
