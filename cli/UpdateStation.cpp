#include "cli/UpdateStation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/FolderProblems.h"
#include "cli/GangLanes.h"
#include "cli/ListCommand.h"
#include "cli/SharedLines.h"
#include "common/EscapedText.h"
#include "common/Pacing.h"
#include "common/Translatable.h"
#include "device/HidBackend.h"
#include "device/CHidDevice.h"
#include "firmware/FolderScan.h"
#include "service/MessageCatalogues.h"
#include "service/ServiceRun.h"
#include "service/Startup.h"
#include "status/StationArrivals.h"
#include "status/TesterListing.h"

namespace tolvane::cli {

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";
// A look at the bus per cycle's pause, as list --watch looks.
constexpr Milliseconds kStationPause = kCyclePause;
constexpr const char* kResultEvent = N_("result");
constexpr std::size_t kEventWidth = 7;  // "removed": the events' column, as list --watch has it
constexpr const char* kColumnGap = "  ";

// The images every running pass sends from. The folder is scanned again for
// a pass only while no other pass runs, so no pass sends from images that
// change under it; a pass whose tester takes the same files as the running
// ones joins them at once, another waits until they have ended.
class SharedScan {
public:
    SharedScan(FirmwareImages& images, std::string folder, Console& console)
        : images_(images), folder_(std::move(folder)), console_(console)
    {
    }

    // false: a stop came while the pass waited.
    bool Enter(Lane& lane)
    {
        const std::uint8_t revision = lane.service.session->HwRevision.Load();
        std::unique_lock lock(mutex_);
        while (passes_ > 0 && !(scanned_ && SamePatterns(*scanned_, revision))) {
            if (lane.service.session->StopRequested()) {
                return false;
            }
            ended_.wait_for(lock, kStationPause);
        }
        if (lane.service.session->StopRequested()) {
            return false;
        }
        if (passes_ == 0) {
            console_.Detail(kPrefix + FillIn(Tr("step: scanning the firmware folder {1}"), {EscapedText(folder_)}));
            ScanFirmwareFolder(images_, revision, folder_, *lane.sink);
            scanned_ = revision;
            for (const std::string& problem : UnreadableImageFiles(folder_, revision)) {
                console_.Line(kPrefix + FillIn(Tr("warning: {1}"), {problem}));
            }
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
    Console& console_;
    std::mutex mutex_;  // guards passes_, scanned_ and the scan
    std::condition_variable ended_;
    unsigned passes_ = 0;
    std::optional<std::uint8_t> scanned_;  // the revision the images were scanned for
};

// One arrival's pass on a thread of its own.
struct StationLane {
    std::string key;  // its arrival's
    std::unique_ptr<Lane> lane;
    bool began = false;  // its pass ran, or its tester was found unfit: a line of the summary
    std::atomic<bool> ended{false};
    std::jthread thread;
};

// What the station's lanes share.
struct Bench {
    const CliCommand& command;
    const CliSystem& system;
    HidBackend& backend;
    FirmwareImages& images;
    const std::string& folder;
    SharedLines& out;
    SharedLines& err;
    SharedScan& scan;
    std::mutex keyboard;  // one tester's prompt at a time
    std::mutex records;   // the service history and the journal's notes
};

void ServeArrival(StationLane& station, Bench& bench)
{
    Lane& lane = *station.lane;
    if (!StartLane(lane, bench.command, bench.system, bench.backend, bench.out, bench.err, bench.keyboard)) {
        lane.status = LaneContext(lane, bench.command, bench.images, bench.folder).Fail(Tr("start-up failed"));
        station.began = true;
        return;
    }
    JudgeLane(lane, bench.command, bench.images, bench.folder);
    if (!lane.ready) {
        // Held by another program after all, gone before it could be opened,
        // or stopped: it waits for its pass (the next look says whether it
        // is still there). A tester that refuses to open, or does not answer,
        // has had its pass.
        const TesterSession& session = *lane.service.session;
        const bool unopened = !session.Connected.IsRaised() && !session.Device().PermissionDenied();
        station.began = !lane.heldElsewhere && !unopened && lane.status != kExitStopped;
        return;
    }
    if (!bench.scan.Enter(lane)) {
        lane.status = kExitDone;  // stopped before its pass began: nothing was cut
        return;
    }
    station.began = true;
    RunLanePass(lane, bench.command, bench.images, bench.folder, bench.out, bench.records);
    bench.scan.Leave();
}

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

class StationLines {
public:
    StationLines(const CliCommand& command, const CliSystem& system, HidBackend& backend, SharedLines& out)
        : command_(command), system_(system), backend_(backend), out_(out)
    {
    }

    // added: the tester as list --watch shows it (asked its identity when free);
    // removed: as it was shown.
    void Changes(const std::vector<StationChange>& changes)
    {
        for (const StationChange& change : changes) {
            const StationSighting& seen = change.arrival.sighting;
            TesterEvent event;
            if (change.kind == StationChange::Kind::Arrived) {
                event.kind = TesterEventKind::Added;
                event.tester = Listed(seen);
                shown_[change.arrival.key] = event.tester;
            } else {
                event.kind = TesterEventKind::Removed;
                const auto known = shown_.find(change.arrival.key);
                if (known != shown_.end()) {
                    event.tester = known->second;
                } else {
                    event.tester.node = seen.node;
                    event.tester.port = seen.port;
                }
                shown_.erase(change.arrival.key);
            }
            out_.Write(command_.json ? FormatWatchEventJson(event) : FormatWatchEventText(event));
        }
    }

    // With --json the pass wrote its record as the result line.
    void Result(const Lane& lane)
    {
        if (command_.json) {
            return;
        }
        std::string event = Tr(kResultEvent);
        event.resize(std::max(event.size(), kEventWidth), ' ');
        out_.Write(event + kColumnGap + lane.name + kColumnGap + SummaryText(lane) + "\n");
    }

private:
    ListedTester Listed(const StationSighting& seen)
    {
        const std::optional<TesterHolder> holder = backend_.HeldBy(seen.node);
        if (holder) {
            ListedTester held;
            held.node = seen.node;
            held.port = seen.port;
            held.heldBy = holder;
            return held;
        }
        const HidInterfaceInfo info{seen.node, kTesterVendorId, kTesterProductId, seen.port,
                                    seen.serial.empty() ? std::nullopt : std::optional<std::string>(seen.serial)};
        return ListTester(backend_, info, system_.run.replyLimits, *system_.keepRunning);
    }

    const CliCommand& command_;
    const CliSystem& system_;
    HidBackend& backend_;
    SharedLines& out_;
    std::map<std::string, ListedTester> shown_;  // by arrival key, as its added line showed it
};

PassEnd EndOf(const StationLane& station)
{
    const Lane& lane = *station.lane;
    if (!station.began || lane.status == kExitStopped) {
        return PassEnd::Stopped;  // served nothing (or cut): not counted as served
    }
    return lane.status == kExitDone ? PassEnd::Done : PassEnd::Failed;
}

} // namespace

int RunUpdateStation(const CliCommand& command, const CliSystem& system, Console& console, HidBackend& backend)
{
    const std::string folder = ResolveFolder(command, system);
    if (const std::optional<std::string> problem = FolderProblem(folder)) {
        console.Line(kPrefix + FillIn(Tr("update refused: {1}"), {*problem}));
        return kExitFailed;
    }
    RaiseRunningFlag(system);
    SharedLines out(system.out);
    SharedLines err(system.err);

    // One set of images for every pass, released after the last.
    FirmwareImages images;
    if (!StartSharedImages(images, console, system)) {
        return kExitFailed;
    }
    SharedScan scan(images, folder, console);
    Bench bench{command, system, backend, images, folder, out, err, scan, {}, {}};
    StationArrivals book;
    StationLines lines(command, system, backend, out);
    std::vector<std::unique_ptr<StationLane>> running;
    std::vector<std::unique_ptr<StationLane>> served;
    struct Release {
        FirmwareImages& images;
        std::vector<std::unique_ptr<StationLane>>& running;
        std::vector<std::unique_ptr<StationLane>>& served;
        ~Release()
        {
            running.clear();  // the passes and their sessions before the images they were sending
            served.clear();
            ReleaseImageBuffers(images);
        }
    } release{images, running, served};

    // The passes that have ended: their result, and the book told.
    const auto collect = [&](bool all) {
        for (auto it = running.begin(); it != running.end();) {
            StationLane& station = **it;
            if (!all && !station.ended.load()) {
                ++it;
                continue;
            }
            station.thread.join();
            if (station.began) {
                lines.Result(*station.lane);
            }
            lines.Changes(book.PassEnded(station.key, EndOf(station)));
            // Its tester is let go at once: another program, or its next arrival, may have it.
            EndRun(station.lane->service);
            if (station.began) {
                served.push_back(std::move(*it));
            }
            it = running.erase(it);
        }
    };

    const SharedByte& keepRunning = *system.keepRunning;
    while (keepRunning.IsRaised()) {
        collect(false);
        lines.Changes(book.Look(LookAtTheBus(backend)));
        for (const std::string& key : book.TakeDue()) {
            if (!keepRunning.IsRaised()) {
                break;
            }
            const Arrival* arrival = book.Find(key);
            auto station = std::make_unique<StationLane>();
            station->lane = std::make_unique<Lane>(*system.keepRunning);
            station->key = key;
            station->lane->choice = TesterChoice{arrival->sighting.node, arrival->sighting.port};
            StationLane* const self = station.get();
            station->thread = std::jthread([self, &bench] {
                ServeArrival(*self, bench);
                self->ended.store(true);
            });
            running.push_back(std::move(station));
        }
        PauseWorker(system.run, kStationPause);
    }
    collect(true);

    std::vector<const Lane*> ended;
    for (const std::unique_ptr<StationLane>& station : served) {
        ended.push_back(station->lane.get());
    }
    return EndWithSummary(command, system, ended);
}

} // namespace tolvane::cli
