#include "app/ServedTester.h"

#include "device/HidBackend.h"
#include "status/TesterListing.h"

namespace tolvane {

std::optional<TesterChoice> ServedTester::Lookup(TesterSession& session)
{
    const SharedByte& keepRunning = session.KeepRunning();
    HidBackend& backend = session.Device().Backend();
    if (std::optional<TesterChoice> choice = ChooseWithoutQueries(backend, *selector_)) {
        return choice;
    }
    if (selector_->kind != TesterSelector::Kind::Serial) {
        return std::nullopt;
    }
    std::map<std::string, std::optional<std::int32_t>> reported;
    std::optional<TesterChoice> choice;
    bool several = false;
    for (const HidInterfaceInfo& info : TesterInterfaces(backend)) {
        std::optional<std::int32_t> serial;
        if (const auto known = reported_.find(info.path); known != reported_.end()) {
            serial = known->second;
        } else {
            const ListedTester listed = ListTester(backend, info, session.Device().Limits(), keepRunning);
            if (listed.Unasked() || !keepRunning.IsRaised()) {
                continue;  // asked once it is free
            }
            serial = listed.serial;
        }
        reported[info.path] = serial;
        if (serial && std::to_string(*serial) == selector_->value) {
            several = several || choice.has_value();
            choice = TesterChoice{info.path, info.port};
        }
    }
    reported_ = std::move(reported);  // a tester gone, or back under another node, is asked again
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

void ServedTester::AfterPoll(TesterSession& session) const
{
    CHidDevice& device = session.Device();
    // Without a port a restarting tester is known by nothing that stays; then
    // discovery goes on taking the first free one, as it always did.
    if (!selector_ && !device.Choice() && session.Connected.IsRaised() && device.Found() && device.Found()->port) {
        device.Serve(*device.Found());
    }
}

} // namespace tolvane
