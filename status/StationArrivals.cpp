#include "status/StationArrivals.h"

#include <algorithm>
#include <charconv>

namespace tolvane {

namespace {

// The numbers of a port path ("1-2.3" -> 1, 2, 3); a part that is no number counts as 0.
std::vector<unsigned> PortNumbers(const std::string& port)
{
    std::vector<unsigned> numbers;
    const char* at = port.data();
    const char* const end = port.data() + port.size();
    while (at < end) {
        unsigned number = 0;
        const auto parsed = std::from_chars(at, end, number);
        numbers.push_back(parsed.ec == std::errc() ? number : 0);
        at = std::find_if(parsed.ptr, end, [](char c) { return c == '-' || c == '.'; });
        if (at < end) {
            ++at;
        }
    }
    return numbers;
}

// Another tester than the one served: both serial strings known and different.
bool OtherTester(const StationSighting& served, const StationSighting& now)
{
    return !served.serial.empty() && !now.serial.empty() && served.serial != now.serial;
}

} // namespace

std::string ArrivalKey(const StationSighting& sighting) { return sighting.port ? *sighting.port : sighting.node; }

bool PortOrderBefore(const Arrival& a, const Arrival& b)
{
    const auto& portA = a.sighting.port;
    const auto& portB = b.sighting.port;
    if (portA && portB) {
        const std::vector<unsigned> numbersA = PortNumbers(*portA);
        const std::vector<unsigned> numbersB = PortNumbers(*portB);
        if (numbersA != numbersB) {
            return numbersA < numbersB;
        }
        return *portA < *portB;
    }
    if (portA.has_value() != portB.has_value()) {
        return portA.has_value();
    }
    return a.sighting.node < b.sighting.node;
}

const Arrival* StationArrivals::Find(const std::string& key) const
{
    const auto found = std::find_if(arrivals_.begin(), arrivals_.end(), [&key](const Arrival& a) { return a.key == key; });
    return found == arrivals_.end() ? nullptr : &*found;
}

Arrival* StationArrivals::FindMutable(const std::string& key)
{
    return const_cast<Arrival*>(static_cast<const StationArrivals&>(*this).Find(key));
}

Arrival& StationArrivals::Add(const StationSighting& sighting, std::vector<StationChange>& changes)
{
    Arrival arrival;
    arrival.key = ArrivalKey(sighting);
    arrival.sighting = sighting;
    const auto at = std::upper_bound(arrivals_.begin(), arrivals_.end(), arrival, PortOrderBefore);
    Arrival& added = *arrivals_.insert(at, arrival);
    changes.push_back({StationChange::Kind::Arrived, added});
    return added;
}

std::vector<StationChange> StationArrivals::Look(const std::vector<StationSighting>& seen)
{
    // A node that is leaving can be listed for a moment after its USB device
    // has gone from sysfs, so without its port: it is still the tester known
    // at that node, not a tester of its own.
    std::vector<StationSighting> attached = seen;
    for (StationSighting& sighting : attached) {
        if (sighting.port) {
            continue;
        }
        const auto known = std::find_if(arrivals_.begin(), arrivals_.end(), [&sighting](const Arrival& a) {
            return a.sighting.port && a.sighting.node == sighting.node;
        });
        if (known != arrivals_.end()) {
            sighting.port = known->sighting.port;
        }
    }
    std::vector<StationChange> departures;
    std::vector<StationChange> arrivals;
    const auto seenNow = [&attached](const std::string& key) -> const StationSighting* {
        const auto found = std::find_if(attached.begin(), attached.end(),
                                        [&key](const StationSighting& s) { return ArrivalKey(s) == key; });
        return found == attached.end() ? nullptr : &*found;
    };
    for (auto it = arrivals_.begin(); it != arrivals_.end();) {
        const StationSighting* now = seenNow(it->key);
        if (it->state == ArrivalState::Serving) {
            // Its pass follows it: gone is away, back is back.
            it->away = now == nullptr;
            if (now != nullptr) {
                it->sighting = *now;
            }
            ++it;
        } else if (now == nullptr || now->node != it->sighting.node) {
            // Pulled; or pulled and plugged in again between two looks.
            departures.push_back({StationChange::Kind::Left, *it});
            it = arrivals_.erase(it);
        } else {
            it->sighting = *now;
            ++it;
        }
    }
    for (const StationSighting& sighting : attached) {
        if (Find(ArrivalKey(sighting)) == nullptr) {
            Add(sighting, arrivals);
        }
    }
    departures.insert(departures.end(), arrivals.begin(), arrivals.end());
    return departures;
}

std::vector<std::string> StationArrivals::TakeDue()
{
    std::vector<std::string> due;
    for (Arrival& arrival : arrivals_) {
        if (arrival.state == ArrivalState::Waiting && !arrival.sighting.heldElsewhere) {
            arrival.state = ArrivalState::Serving;
            arrival.away = false;
            arrival.served = arrival.sighting;
            due.push_back(arrival.key);
        }
    }
    return due;
}

std::vector<StationChange> StationArrivals::PassEnded(const std::string& key, PassEnd end)
{
    std::vector<StationChange> changes;
    Arrival* arrival = FindMutable(key);
    if (arrival == nullptr || arrival->state != ArrivalState::Serving) {
        return changes;
    }
    const bool otherTester = !arrival->away && OtherTester(arrival->served, arrival->sighting);
    if (arrival->away || otherTester) {
        const StationSighting now = arrival->sighting;
        Arrival left = *arrival;
        left.sighting = left.served;
        left.state = end == PassEnd::Done ? ArrivalState::Served : ArrivalState::Failed;
        changes.push_back({StationChange::Kind::Left, left});
        arrivals_.erase(arrivals_.begin() + (arrival - arrivals_.data()));
        if (otherTester) {
            Add(now, changes);
        }
        return changes;
    }
    arrival->state = end == PassEnd::Done     ? ArrivalState::Served
                     : end == PassEnd::Failed ? ArrivalState::Failed
                                              : ArrivalState::Waiting;  // a stop served nothing
    return changes;
}

} // namespace tolvane
