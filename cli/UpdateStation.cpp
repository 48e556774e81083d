#include "cli/UpdateStation.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/FolderProblems.h"
#include "cli/GangLanes.h"
#include "cli/ListCommand.h"
#include "cli/SharedLines.h"
#include "common/Translatable.h"
#include "device/CHidDevice.h"
#include "device/HidBackend.h"
#include "service/MessageCatalogues.h"
#include "service/Startup.h"
#include "service/UpdateStation.h"
#include "status/StationArrivals.h"
#include "status/TesterListing.h"

namespace tolvane::cli {

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";
constexpr const char* kResultEvent = N_("result");
constexpr std::size_t kEventWidth = 7;  // "removed": the events' column, as list --watch has it
constexpr const char* kColumnGap = "  ";

// The station's lines: added and removed as list --watch prints them, result
// as update --all prints it (JSON lines with --json); each lane's own lines
// through its CliLane.
class StationLines final : public StationFront {
public:
    explicit StationLines(LaneBench& bench) : bench_(bench) {}

    LaneFront& LaneStarts(StationLane& station) override
    {
        lanes_.push_back(std::make_unique<CliLane>(station.lane, bench_));
        return *lanes_.back();
    }

    // The tester as list --watch shows it (asked its identity when free).
    void Added(const Arrival& arrival) override
    {
        TesterEvent event;
        event.kind = TesterEventKind::Added;
        event.tester = Listed(arrival.sighting);
        shown_[arrival.key] = event.tester;
        Write(event);
    }

    // With --json the pass wrote its record as the result line.
    void Result(const StationLane& station) override
    {
        if (bench_.command.json) {
            return;
        }
        const CliLane& lane = Front(station);
        std::string event = Tr(kResultEvent);
        event.resize(std::max(event.size(), kEventWidth), ' ');
        bench_.out.Write(event + kColumnGap + lane.name + kColumnGap + SummaryText(lane) + "\n");
    }

    // As its added line showed it.
    void Removed(const Arrival& arrival) override
    {
        TesterEvent event;
        event.kind = TesterEventKind::Removed;
        const auto known = shown_.find(arrival.key);
        if (known != shown_.end()) {
            event.tester = known->second;
        } else {
            event.tester.node = arrival.sighting.node;
            event.tester.port = arrival.sighting.port;
        }
        shown_.erase(arrival.key);
        Write(event);
    }

    const CliLane& Front(const StationLane& station) const
    {
        const auto own = std::find_if(lanes_.rbegin(), lanes_.rend(), [&station](const std::unique_ptr<CliLane>& lane) {
            return &lane->lane == &station.lane;
        });
        return **own;
    }

private:
    void Write(const TesterEvent& event)
    {
        bench_.out.Write(bench_.command.json ? FormatWatchEventJson(event) : FormatWatchEventText(event));
    }

    ListedTester Listed(const StationSighting& seen)
    {
        HidBackend& backend = bench_.backend;
        const std::optional<TesterHolder> holder = backend.HeldBy(seen.node);
        if (holder) {
            ListedTester held;
            held.node = seen.node;
            held.port = seen.port;
            held.heldBy = holder;
            return held;
        }
        const HidInterfaceInfo info{seen.node, kTesterVendorId, kTesterProductId, seen.port,
                                    seen.serial.empty() ? std::nullopt : std::optional<std::string>(seen.serial)};
        return ListTester(backend, info, bench_.system.run.replyLimits, *bench_.system.keepRunning);
    }

    LaneBench& bench_;
    // Every lane's, the latest last: a lane that served nothing ends without
    // a word, and its place may be taken by a later one.
    std::vector<std::unique_ptr<CliLane>> lanes_;
    std::map<std::string, ListedTester> shown_;  // by arrival key, as its added line showed it
};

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
    struct Release {
        FirmwareImages& images;
        ~Release() { ReleaseImageBuffers(images); }
    } release{images};
    LaneBench bench{command, system, backend, console, images, folder, out, err, {}};
    LaneRecords records;
    SetLaneRecords(records, system);
    StationLines lines(bench);
    std::vector<const CliLane*> ended;
    {
        // The lanes' sessions end with the station, before the images.
        UpdateStation station({backend, images, folder, UpdateRequestOf(command, folder), system.run,
                               HistoryProgram::CommandLine, kPermissionHint, records, *system.keepRunning},
                              lines);
        station.Run();
        for (const std::unique_ptr<StationLane>& served : station.Served()) {
            ended.push_back(&lines.Front(*served));
        }
        return EndWithSummary(command, system, ended);
    }
}

} // namespace tolvane::cli
