#pragma once
// The update station's book of arrivals: which attached tester is due for a
// pass. A tester is known by its USB port (by its node where no port is
// known) and is one arrival from the look that first finds it to the look that
// finds it gone. A pass serves an arrival once: after it ended, well or not,
// the tester waits until it is pulled and plugged in anew. A tester that
// leaves and comes back during its own pass (its restart) is followed by that
// pass and is no new arrival; one that comes back on that port with another
// serial number is another tester, a new arrival once the pass has ended. A
// tester another program holds waits until it is free.
//
// Pure; one thread at a time (the station's).

#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// A tester as one look at the bus finds it, from enumeration alone.
struct StationSighting {
    std::string node;
    std::optional<std::string> port;
    std::string serial;          // the USB descriptor's serial string; may be empty
    bool heldElsewhere = false;  // another program holds it

    bool operator==(const StationSighting&) const = default;
};

enum class ArrivalState {
    Waiting,  // not served yet (held, or its pass not begun)
    Serving,  // its pass runs
    Served,   // its pass ended well
    Failed,   // its pass failed
};

enum class PassEnd { Done, Failed, Stopped };

struct Arrival {
    std::string key;           // its port, or its node
    StationSighting sighting;  // as last seen
    ArrivalState state = ArrivalState::Waiting;
    bool away = false;         // off the bus during its pass (restarting)
    StationSighting served;    // the tester its pass began on
};

struct StationChange {
    enum class Kind { Arrived, Left };
    Kind kind = Kind::Arrived;
    Arrival arrival;  // for one that left, as it was last seen
};

// "1-2" before "1-10" before "2-1": the USB port paths' numbers compared one
// by one; a tester without a port after every one with a port, by node.
bool PortOrderBefore(const Arrival& a, const Arrival& b);

class StationArrivals {
public:
    // One look: every tester attached now. What arrived and left since the
    // last look, departures first; a tester whose pass runs neither arrives
    // nor leaves. A node listed without a port that a known tester had is
    // that tester (a leaving node, listed after its USB device went).
    std::vector<StationChange> Look(const std::vector<StationSighting>& seen);

    // The arrivals that wait and are free, in port order; each is Serving
    // from now on.
    std::vector<std::string> TakeDue();

    // The pass on key ended. A tester that left during it and has not come
    // back leaves now; another tester found on its port arrives now.
    std::vector<StationChange> PassEnded(const std::string& key, PassEnd end);

    // In port order.
    const std::vector<Arrival>& Arrivals() const { return arrivals_; }
    const Arrival* Find(const std::string& key) const;

private:
    Arrival* FindMutable(const std::string& key);
    Arrival& Add(const StationSighting& sighting, std::vector<StationChange>& changes);

    std::vector<Arrival> arrivals_;
};

// The key a sighting is known by.
std::string ArrivalKey(const StationSighting& sighting);

} // namespace tolvane
