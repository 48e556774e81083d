#include "status/TesterListing.h"

#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/HidBackend.h"
#include "device/TesterSession.h"
#include "status/ConnectionPoll.h"
#include "status/IdentityReplies.h"

namespace tolvane {

namespace {

// A missing serial or port matches nothing, as an empty optional never equals the selector's text.
// The serial is compared as signed decimal text, so a tester reporting 0xFFFFFFFF answers to "-1".
bool Matches(const TesterSelector& selector, const std::string& node, const std::optional<std::string>& port,
             const std::optional<std::int32_t>& serial)
{
    switch (selector.kind) {
    case TesterSelector::Kind::Serial: return serial && std::to_string(*serial) == selector.value;
    case TesterSelector::Kind::Port: return port == selector.value;
    case TesterSelector::Kind::Node: return node == selector.value;
    }
    return false;
}

// One tester's identity, through a session of its own that lets go when done.
void AskIdentity(HidBackend& backend, const ReplyLimits& limits, const SharedByte& keepRunning,
                 ListedTester& listed)
{
    TesterSession session(backend, limits, keepRunning);
    session.Device().Serve({listed.node, listed.port});
    if (!session.Device().FindDevice()) {
        listed.heldBy = session.Device().HeldBy();
        listed.permissionDenied = session.Device().PermissionDenied();
        return;
    }
    // A tester that gave no reply in time, or left, is asked nothing more:
    // each further query would only wait out its time limit again.
    const auto goOn = [&session] {
        const int last = session.LastExchangeResult();
        return !session.StopRequested() && (last == kExchangeOk || last == kExchangeWrongEcho);
    };
    std::string text;
    if (goOn() && QueryHwRevision(session, text)) {
        listed.hwRevision = session.HwRevision.Load();
    }
    if (goOn() && SendBareCommand(session, command::ReadSerialNumber)) {
        listed.serial = DecodeSerialNumber(session.ReplyFrame());
    }
    if (goOn() && QueryBootloaderVersion(session, text)) {
        listed.bootloader = session.DeviceVersions.Bootloader();
    }
}

} // namespace

std::vector<HidInterfaceInfo> TesterInterfaces(HidBackend& backend)
{
    std::vector<HidInterfaceInfo> testers;
    for (HidInterfaceInfo& info : backend.Enumerate(kTesterVendorId, kTesterProductId)) {
        // Checks the ids again, so an interface the backend returns beyond the filter is not taken
        // for a tester.
        if (info.vendorId == kTesterVendorId && info.productId == kTesterProductId) {
            testers.push_back(std::move(info));
        }
    }
    return testers;
}

ListedTester ListTester(HidBackend& backend, const HidInterfaceInfo& info, const ReplyLimits& limits,
                        const SharedByte& keepRunning)
{
    ListedTester listed;
    listed.node = info.path;
    listed.port = info.port;
    AskIdentity(backend, limits, keepRunning, listed);
    return listed;
}

std::vector<ListedTester> ListTesters(HidBackend& backend, const ReplyLimits& limits, const SharedByte& keepRunning)
{
    std::vector<ListedTester> listing;
    for (const HidInterfaceInfo& info : TesterInterfaces(backend)) {
        listing.push_back(ListTester(backend, info, limits, keepRunning));
    }
    return listing;
}

std::size_t CountTesters(HidBackend& backend) { return TesterInterfaces(backend).size(); }

std::size_t CountFreeTesters(HidBackend& backend)
{
    std::size_t free = 0;
    for (const HidInterfaceInfo& info : TesterInterfaces(backend)) {
        if (!backend.HeldBy(info.path)) {
            ++free;
        }
    }
    return free;
}

std::vector<ListedTester> MatchingTesters(const std::vector<ListedTester>& listing, const TesterSelector& selector)
{
    std::vector<ListedTester> matching;
    for (const ListedTester& listed : listing) {
        if (Matches(selector, listed.node, listed.port, listed.serial)) {
            matching.push_back(listed);
        }
    }
    return matching;
}

std::optional<TesterChoice> ChooseWithoutQueries(HidBackend& backend, const TesterSelector& selector)
{
    std::optional<TesterChoice> choice;
    for (const HidInterfaceInfo& info : TesterInterfaces(backend)) {
        // The descriptor's string goes through the selector parser, so it counts only if it parses
        // as a serial, and its value is then compared in the parser's form.
        const std::optional<TesterSelector> usbSerial =
            info.usbSerial ? ParseTesterSelector(*info.usbSerial) : std::nullopt;
        const bool serialMatches = selector.kind == TesterSelector::Kind::Serial && usbSerial &&
                                   usbSerial->kind == TesterSelector::Kind::Serial && usbSerial->value == selector.value;
        // The nullopt keeps Matches from deciding on a serial selector, which leaves that to
        // serialMatches.
        if (serialMatches || Matches(selector, info.path, info.port, std::nullopt)) {
            if (choice) {
                return std::nullopt;  // two answer to it: never a guess
            }
            choice = TesterChoice{info.path, info.port};
        }
    }
    return choice;
}

} // namespace tolvane
