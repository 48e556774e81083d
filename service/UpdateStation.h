#pragma once
// The update station: until the run's stop flag drops, every tester attached
// and every tester plugged in later is updated once per arrival
// (status/StationArrivals.h), each in a lane of its own (service/TesterLane.h)
// on a thread of its own, beside the others, all sending from one set of
// images. The bus is looked at once per pause, from enumeration and the
// holders' locks alone. The folder is scanned again for a pass only while no
// other pass runs, so no pass sends from images that change under it; a pass
// whose tester takes the same files as the running ones joins them at once,
// another waits until they have ended.
//
// Driven by a front end (the command line's "update --all --watch", the
// bench's "Automatisch"): it gives each lane its LaneFront (and through it
// the lane's sink) and is told, pushed and once each, of every arrival, every
// lane that served and every departure. To stop, it drops the run's stop
// flag: every pass ends after its chunk in flight, and Run returns once every
// lane's thread has ended. To stop serving while the passes in flight finish
// (the bench's "Automatisch" unticked), StartNoNewLanes: Run then returns
// once the running lanes have ended.
//
// Threads: StartNoNewLanes on any thread. Run and every StationFront call on
// the thread that calls Run;
// each lane's LaneFront calls on that lane's thread (TesterLane.h).

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ImageSlot.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "firmware/UpdateRequest.h"
#include "history/ServiceHistory.h"
#include "service/TesterLane.h"
#include "status/StationArrivals.h"

namespace tolvane {

class HidBackend;

// One arrival's lane.
struct StationLane {
    explicit StationLane(SharedByte& keepRunning) : lane(keepRunning) {}

    std::string key;  // its arrival's (status/StationArrivals.h)
    TesterLane lane;
    // Its pass ran, or its tester was found unfit: it served this arrival (a
    // line of a summary). Else it waits for a later look (held after all,
    // gone before it could be opened) or a stop came first.
    bool served = false;
};

class StationFront {
public:
    virtual ~StationFront() = default;
    // A lane for an arrival, before its thread starts, its choice, run,
    // request and program set from the station's setup: the front end may
    // change those, and hands back the lane's front, which it keeps alive
    // until Run has returned.
    virtual LaneFront& LaneStarts(StationLane& lane) = 0;
    virtual void Added(const Arrival& arrival) = 0;
    // A lane that served, its thread ended: its pass's end, or why it had none.
    virtual void Result(const StationLane& lane) = 0;
    virtual void Removed(const Arrival& arrival) = 0;
};

struct StationSetup {
    HidBackend& backend;
    FirmwareImages& images;  // reserved by the front end, which releases them after the station
    std::string folder;      // the firmware folder
    UpdateRequest request;   // every lane's pass, as Auto mode chooses
    RunContext run;          // every lane's context; its pacer paces the looks
    HistoryProgram program = HistoryProgram::CommandLine;
    std::string permissionHint;  // see JudgeLane
    LaneRecords& records;
    SharedByte& keepRunning;  // the run's stop flag, every lane's
};

class UpdateStation {
public:
    UpdateStation(StationSetup setup, StationFront& front);
    // Ends every lane's session (after Run, none runs).
    ~UpdateStation();
    UpdateStation(const UpdateStation&) = delete;
    UpdateStation& operator=(const UpdateStation&) = delete;

    // Serves until the stop flag drops (or StartNoNewLanes) and every lane has ended.
    void Run();
    // No lane starts from now on; those running go on to their end.
    void StartNoNewLanes() { noNewLanes_.store(true); }

    // "Alle aktualisieren": every tester attached now and free gets a lane,
    // beside the others (a tester served before too; one this program holds
    // for a moment, once it is free again); returns once every lane has
    // ended. Only Result is told (of each lane that served), on the calling
    // thread. Not while Run runs.
    void ServeAttachedOnce();

    // Every lane that served, in the order their results were told.
    const std::vector<std::unique_ptr<StationLane>>& Served() const { return served_; }

private:
    struct Running;
    class SharedScan;

    void StartLaneFor(const Arrival& arrival);
    // The lanes that have ended (all: every lane, once it has), their result
    // told and book told of their ends; changes: whether what book then
    // says arrived or left is told; heldHere (when given) takes the keys of
    // those whose tester this program held.
    void Collect(bool all, StationArrivals& book, bool changes, std::set<std::string>* heldHere = nullptr);
    void Changes(const std::vector<StationChange>& changes);
    void Serve(Running& running);

    StationSetup setup_;
    StationFront& front_;
    std::unique_ptr<SharedScan> scan_;
    StationArrivals book_;
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<std::unique_ptr<StationLane>> served_;
    std::atomic<bool> noNewLanes_{false};
};

} // namespace tolvane
