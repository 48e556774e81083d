#include "service/ServedTester.h"

#include <algorithm>
#include <vector>

#include "device/HidBackend.h"
#include "common/DisplayFormat.h"
#include "status/ConnectionPoll.h"
#include "status/TesterListing.h"

namespace tolvane {

std::optional<TesterChoice> ServedTester::Lookup(TesterSession& session)
{
    const SharedByte& keepRunning = session.KeepRunning();
    HidBackend& backend = session.Device().Backend();
    const std::vector<HidInterfaceInfo> attached = TesterInterfaces(backend);
    // A tester gone, or back under another node, is asked again.
    std::erase_if(reported_, [&attached](const auto& entry) {
        return std::none_of(attached.begin(), attached.end(),
                            [&entry](const HidInterfaceInfo& info) { return info.path == entry.first; });
    });
    const auto reports = [this](const std::string& node) {
        const auto reported = reported_.find(node);
        return reported != reported_.end() && reported->second &&
               std::to_string(*reported->second) == selector_->value;
    };
    if (std::optional<TesterChoice> choice = ChooseWithoutQueries(backend, *selector_)) {
        if (!reported_.contains(choice->node) || reports(choice->node)) {
            return choice;
        }
    }
    if (selector_->kind != TesterSelector::Kind::Serial) {
        return std::nullopt;
    }
    std::optional<TesterChoice> choice;
    bool several = false;
    for (const HidInterfaceInfo& info : attached) {
        if (!reported_.contains(info.path)) {
            const ListedTester listed = ListTester(backend, info, session.Device().Limits(), keepRunning);
            if (listed.Unasked() || !keepRunning.IsRaised()) {
                continue;  // asked once it is free
            }
            reported_[info.path] = listed.serial;
        }
        if (reports(info.path)) {
            several = several || choice.has_value();
            choice = TesterChoice{info.path, info.port};
        }
    }
    if (several) {
        return std::nullopt;  // never a guess
    }
    return choice;
}

void ServedTester::BeforePoll(TesterSession& session)
{
    if (session.Connected.IsRaised()) {
        return;  // followed as it is (by its port through a restart)
    }
    CHidDevice& device = session.Device();
    if (!selector_) {
        device.ServeFirstFree();
        return;
    }
    // None or several answer to it: no tester, until exactly one does.
    device.Serve(Lookup(session).value_or(TesterChoice{}));
}

void ServedTester::AfterPoll(TesterSession& session, JobSink& sink)
{
    CHidDevice& device = session.Device();
    if (selector_ && selector_->kind == TesterSelector::Kind::Serial && session.Connected.IsRaised() &&
        device.Found() && session.Identity.serial != kUnknownText && session.Identity.serial != selector_->value) {
        // Its descriptor named it, its own answer does not: the poll lets go
        // of it as of a tester gone, so no job of this cycle runs on it.
        if (const std::optional<TesterSelector> reported = ParseTesterSelector(session.Identity.serial)) {
            reported_[device.Found()->node] = static_cast<std::int32_t>(std::stoll(reported->value));
        }
        device.Serve(TesterChoice{});
        PollConnection(session, sink);
        return;
    }
    // Without a port a restarting tester is known by nothing that stays; then
    // discovery goes on taking the first free one, as it always did.
    if (!selector_ && !device.Choice() && session.Connected.IsRaised() && device.Found() && device.Found()->port) {
        device.Serve(*device.Found());
    }
}

} // namespace tolvane
