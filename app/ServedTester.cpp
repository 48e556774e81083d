#include "app/ServedTester.h"

#include "status/TesterListing.h"

namespace tolvane {

void ServedTester::BeforePoll(TesterSession& session) const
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
    device.Serve(ChooseWithoutQueries(device.Backend(), *selector_).value_or(TesterChoice{}));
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
