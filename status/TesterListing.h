#pragma once
// Every attached tester as a listing shows it, and the testers a selector
// names. A tester that no other program holds is claimed for a moment, asked
// its identity (hardware revision, serial number, bootloader version) and let
// go again; nothing else is sent to it. A tester another program holds is
// never opened: its holder is listed instead.
//
// The calling thread, while no session of this program holds a tester (one
// that does counts as held by this process).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "device/TesterHolder.h"
#include "device/TesterSelector.h"

namespace tolvane {

class HidBackend;
struct HidInterfaceInfo;

struct ListedTester {
    std::string node;
    std::optional<std::string> port;            // nothing where unknown
    std::optional<std::int32_t> serial;         // as "status" shows it (signed); nothing where not read
    std::optional<std::uint32_t> hwRevision;    // nothing where not read
    std::optional<std::uint32_t> bootloader;    // hundredths; nothing where not read
    std::optional<TesterHolder> heldBy;         // another program holds it
    bool permissionDenied = false;              // may not be opened (the udev rule is missing)

    // The listing could not ask it anything (held, no permission).
    bool Unasked() const { return heldBy.has_value() || permissionDenied; }

    bool operator==(const ListedTester&) const = default;
};

// The attached testers' interfaces, from enumeration alone (none opened).
std::vector<HidInterfaceInfo> TesterInterfaces(HidBackend& backend);

// One tester as the listing shows it: claimed for a moment and asked its
// identity, or, when another program holds it, its holder.
ListedTester ListTester(HidBackend& backend, const HidInterfaceInfo& info, const ReplyLimits& limits,
                        const SharedByte& keepRunning);

// Present testers only; in enumeration order. Interfaces the backend lists
// before the tester's are asked nothing. keepRunning: a dropped flag stops
// the queries after the exchange in flight (the rest are listed unread).
std::vector<ListedTester> ListTesters(HidBackend& backend, const ReplyLimits& limits, const SharedByte& keepRunning);

// Only enumeration, no tester opened: how many are attached.
std::size_t CountTesters(HidBackend& backend);

// How many attached testers no program holds, as far as the backend can tell
// without claiming them: nothing opened, nothing sent, nobody turned away.
std::size_t CountFreeTesters(HidBackend& backend);

// The listed testers the selector names (a serial matches only a tester whose
// serial was read).
std::vector<ListedTester> MatchingTesters(const std::vector<ListedTester>& listing, const TesterSelector& selector);

// The same from enumeration alone, no tester opened: a port or node selector,
// or a serial selector that the USB descriptor's serial string matches (so a
// tester another program holds, or lists at this moment, is still found).
// The chosen tester's node and port, or nothing when none or several match. The
// serial the tester itself reports is the one that counts: whoever serves
// the choice checks it.
std::optional<TesterChoice> ChooseWithoutQueries(HidBackend& backend, const TesterSelector& selector);

} // namespace tolvane
