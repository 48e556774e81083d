#include "service/UpdateStation.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/Pacing.h"
#include "device/CHidDevice.h"
#include "device/HidBackend.h"
#include "device/TesterHolder.h"
#include "firmware/FolderScan.h"
#include "service/Startup.h"
#include "status/TesterListing.h"

namespace tolvane {

namespace {

// A look at the bus per cycle's pause, as the watch of the bus looks.
constexpr Milliseconds kStationPause = kCyclePause;

// Every tester on the bus now, from enumeration and the holders' locks alone;
// a tester this program holds (a pass of ours) is no other program's.
std::vector<StationSighting> LookAtTheBus(HidBackend& backend)
{
    std::vector<StationSighting> sightings;
    for (const HidInterfaceInfo& info : TesterInterfaces(backend)) {
        const std::optional<TesterHolder> holder = backend.HeldBy(info.path);
        sightings.push_back({info.path, info.port, info.usbSerial.value_or(""), holder && holder->pid != getpid()});
    }
    return sightings;
}

// A lane that found its tester held by this program (the bench reading it
// for a moment): it served nothing, and the tester is free again soon.
bool HeldHere(const StationLane& station)
{
    const RunReadiness& readiness = station.lane.readiness;
    return !station.served && readiness.state == Readiness::Held && readiness.holder &&
           readiness.holder->pid == getpid();
}

PassEnd EndOf(const StationLane& station)
{
    if (!station.served) {
        return PassEnd::Stopped;  // served nothing: not counted as served
    }
    switch (EndOfLane(station.lane)) {
    case LaneEnd::Done: return PassEnd::Done;
    case LaneEnd::Failed: return PassEnd::Failed;
    case LaneEnd::Stopped: break;
    }
    return PassEnd::Stopped;
}

} // namespace

class UpdateStation::SharedScan {
public:
    SharedScan(FirmwareImages& images, std::string folder) : images_(images), folder_(std::move(folder)) {}

    // false: a stop came while the pass waited.
    bool Enter(TesterLane& lane, LaneFront& front)
    {
        const TesterSession& session = *lane.service.session;
        const std::uint8_t revision = session.HwRevision.Load();
        std::unique_lock lock(mutex_);
        while (passes_ > 0 && !(scanned_ && SamePatterns(*scanned_, revision))) {
            if (session.StopRequested()) {
                return false;
            }
            ended_.wait_for(lock, kStationPause);
        }
        if (session.StopRequested()) {
            return false;
        }
        if (passes_ == 0) {
            front.ScanBegins(folder_);
            ScanFirmwareFolder(images_, revision, folder_, front.Sink());
            scanned_ = revision;
            front.ScanEnded(folder_, revision);
        }
        ++passes_;
        return true;
    }

    void Leave()
    {
        {
            const std::lock_guard lock(mutex_);
            --passes_;
        }
        ended_.notify_all();
    }

private:
    FirmwareImages& images_;
    const std::string folder_;
    std::mutex mutex_;  // guards passes_, scanned_ and the scan
    std::condition_variable ended_;
    unsigned passes_ = 0;
    std::optional<std::uint8_t> scanned_;  // the revision the images were scanned for
};

// One arrival's lane on a thread of its own.
struct UpdateStation::Running {
    std::unique_ptr<StationLane> station;
    LaneFront* front = nullptr;
    std::atomic<bool> ended{false};
    std::jthread thread;
};

UpdateStation::UpdateStation(StationSetup setup, StationFront& front)
    : setup_(std::move(setup)), front_(front), scan_(std::make_unique<SharedScan>(setup_.images, setup_.folder))
{
}

UpdateStation::~UpdateStation()
{
    // The passes and their sessions before the images they were sending.
    running_.clear();
    served_.clear();
}

void UpdateStation::Serve(Running& running)
{
    StationLane& station = *running.station;
    TesterLane& lane = station.lane;
    LaneFront& front = *running.front;
    if (!StartLane(lane, setup_.backend, front)) {
        front.Judged(lane);
        station.served = true;
        return;
    }
    JudgeLane(lane, setup_.permissionHint);
    front.Judged(lane);
    if (!lane.ready) {
        // Held by another program after all, gone before it could be opened,
        // or stopped: it waits for its pass (the next look says whether it
        // is still there). A tester that refuses to open, or does not answer,
        // has had its pass.
        const TesterSession& session = *lane.service.session;
        const bool unopened = !session.Connected.IsRaised() && !session.Device().PermissionDenied();
        const Readiness state = lane.readiness.state;
        const bool held = state == Readiness::Held || state == Readiness::HeldWhileStopped;
        station.served = !held && !unopened && state != Readiness::Stopped;
        return;
    }
    if (!scan_->Enter(lane, front)) {
        return;  // stopped before its pass began: nothing was cut
    }
    station.served = true;
    RunLanePass(lane, setup_.images, setup_.records, front);
    scan_->Leave();
}

void UpdateStation::Changes(const std::vector<StationChange>& changes)
{
    for (const StationChange& change : changes) {
        if (change.kind == StationChange::Kind::Arrived) {
            front_.Added(change.arrival);
        } else {
            front_.Removed(change.arrival);
        }
    }
}

void UpdateStation::Collect(bool all, StationArrivals& book, bool changes, std::set<std::string>* heldHere)
{
    for (auto it = running_.begin(); it != running_.end();) {
        Running& running = **it;
        if (!all && !running.ended.load()) {
            ++it;
            continue;
        }
        running.thread.join();
        StationLane& station = *running.station;
        if (heldHere != nullptr && HeldHere(station)) {
            heldHere->insert(station.key);
        }
        if (station.served) {
            front_.Result(station);
        }
        const std::vector<StationChange> after = book.PassEnded(station.key, EndOf(station));
        if (changes) {
            Changes(after);
        }
        // Its tester is let go at once: another program, or its next arrival, may have it.
        EndRun(station.lane.service);
        if (station.served) {
            served_.push_back(std::move(running.station));
        }
        it = running_.erase(it);
    }
}

void UpdateStation::StartLaneFor(const Arrival& arrival)
{
    auto running = std::make_unique<Running>();
    running->station = std::make_unique<StationLane>(setup_.keepRunning);
    StationLane& station = *running->station;
    station.key = arrival.key;
    station.lane.choice = TesterChoice{arrival.sighting.node, arrival.sighting.port};
    station.lane.run = setup_.run;
    station.lane.request = setup_.request;
    station.lane.program = setup_.program;
    running->front = &front_.LaneStarts(station);
    Running* const self = running.get();
    running->thread = std::jthread([this, self] {
        Serve(*self);
        self->ended.store(true);
    });
    running_.push_back(std::move(running));
}

void UpdateStation::Run()
{
    const SharedByte& keepRunning = setup_.keepRunning;
    const auto serving = [&] { return keepRunning.IsRaised() && !noNewLanes_.load(); };
    while (serving()) {
        Collect(false, book_, true);
        Changes(book_.Look(LookAtTheBus(setup_.backend)));
        for (const std::string& key : book_.TakeDue()) {
            if (!serving()) {
                break;
            }
            StartLaneFor(*book_.Find(key));
        }
        PauseWorker(setup_.run, kStationPause);
    }
    Collect(true, book_, true);
}

void UpdateStation::ServeAttachedOnce()
{
    // A book of its own: what the station served before counts for nothing here.
    StationArrivals once;
    once.Look(LookAtTheBus(setup_.backend));
    std::vector<std::string> due = once.TakeDue();
    // A tester this program held for a moment when its lane opened it is
    // free all the same: its lane is started again at the next look, until
    // it has served or its tester is gone. No other tester joins later.
    while (!due.empty()) {
        for (const std::string& key : due) {
            if (!setup_.keepRunning.IsRaised()) {
                break;
            }
            StartLaneFor(*once.Find(key));
        }
        std::set<std::string> heldHere;
        Collect(true, once, false, &heldHere);
        due.clear();
        if (heldHere.empty() || !setup_.keepRunning.IsRaised()) {
            break;
        }
        PauseWorker(setup_.run, kStationPause);
        once.Look(LookAtTheBus(setup_.backend));
        for (const std::string& key : once.TakeDue()) {
            if (heldHere.count(key) > 0) {
                due.push_back(key);
            }
        }
    }
}

} // namespace tolvane
