#include "cli/GangUpdate.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "service/RunReadiness.h"
#include "service/ServiceRun.h"
#include "service/Startup.h"
#include "cli/CliJobs.h"
#include "cli/GangLanes.h"
#include "cli/FolderProblems.h"
#include "cli/HistoryCommand.h"
#include "cli/ListCommand.h"
#include "cli/SharedLines.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "common/JsonWriter.h"
#include "device/CHidDevice.h"
#include "device/HidBackend.h"
#include "device/TesterHolder.h"
#include "device/TesterSession.h"
#include "firmware/FolderScan.h"
#include "firmware/ImageSlotTable.h"
#include "history/HistoryRecords.h"
#include "history/HistoryTester.h"
#include "status/ConnectionPoll.h"
#include "status/TesterListing.h"

namespace tolvane::cli {

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";

// A tester of the run: its lane and the command line's side of it.
struct GangLane {
    explicit GangLane(SharedByte& keepRunning) : lane(keepRunning) {}
    TesterLane lane;
    std::unique_ptr<CliLane> front;
};

// The testers --all or the selectors name, each once.
std::optional<int> ChooseTesters(const CliCommand& command, const CliSystem& system, HidBackend& backend,
                                 std::vector<std::unique_ptr<GangLane>>& lanes)
{
    const auto add = [&lanes, &system](TesterChoice choice, std::optional<TesterSelector> selector) {
        const bool known = std::any_of(lanes.begin(), lanes.end(), [&choice](const std::unique_ptr<GangLane>& lane) {
            return lane->lane.choice.node == choice.node;
        });
        if (!known) {
            auto lane = std::make_unique<GangLane>(*system.keepRunning);
            lane->lane.choice = std::move(choice);
            lane->lane.selector = std::move(selector);
            lanes.push_back(std::move(lane));
        }
    };
    if (command.all) {
        for (const HidInterfaceInfo& info : TesterInterfaces(backend)) {
            add({info.path, info.port}, std::nullopt);
        }
        if (lanes.empty()) {
            system.err(kPrefix + std::string(Tr("no tester found (USB 0xEB03:0x0360)")) + "\n");
            return kExitNoTester;
        }
        return std::nullopt;
    }
    for (const TesterSelector& selector : command.testers) {
        std::optional<TesterChoice> choice;
        if (const std::optional<int> ended = ChooseTesterBy(selector, system, backend, choice)) {
            return ended;
        }
        add(*choice, selector);
    }
    return std::nullopt;
}

// --wait: the testers another program holds are polled until each is free,
// the time is up or a stop comes; then all begin together.
void AwaitHeldTesters(const CliCommand& command, const SharedByte& keepRunning,
                      std::vector<std::unique_ptr<GangLane>>& lanes)
{
    const auto anyHeld = [&lanes] {
        return std::any_of(lanes.begin(), lanes.end(), [](const std::unique_ptr<GangLane>& lane) {
            return HeldElsewhere(*lane->lane.service.session).has_value();
        });
    };
    if (command.waitSeconds == 0 || !anyHeld()) {
        return;
    }
    for (const std::unique_ptr<GangLane>& lane : lanes) {
        if (const std::optional<TesterHolder>& holder = HeldElsewhere(*lane->lane.service.session)) {
            lane->front->Say(FillIn(Tr("{1}; waiting up to {2} s"),
                                               {InUseLine(*holder, Tr), std::to_string(command.waitSeconds)}));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.waitSeconds);
    while (anyHeld() && keepRunning.IsRaised() && std::chrono::steady_clock::now() < deadline) {
        PauseWorker(lanes.front()->lane.run, kCyclePause);
        for (const std::unique_ptr<GangLane>& lane : lanes) {
            TesterSession& session = *lane->lane.service.session;
            if (HeldElsewhere(session)) {
                session.RefreshRequest.Raise();
                PollConnection(session, lane->front->Sink());
            }
        }
    }
}

} // namespace

int RunGangUpdate(const CliCommand& command, const CliSystem& system, Console& console, HidBackend& backend)
{
    const std::string folder = ResolveFolder(command, system);
    if (const std::optional<std::string> problem = FolderProblem(folder)) {
        console.Line(kPrefix + FillIn(Tr("update refused: {1}"), {*problem}));
        return kExitFailed;
    }
    // Before any session of ours claims a tester, so the listing behind a
    // serial selector finds them all free.
    std::vector<std::unique_ptr<GangLane>> lanes;
    if (const std::optional<int> ended = ChooseTesters(command, system, backend, lanes)) {
        return *ended;
    }
    RaiseRunningFlag(system);
    SharedLines out(system.out);
    SharedLines err(system.err);

    // One set of images for every tester, released after the last pass.
    FirmwareImages images;
    LaneBench bench{command, system, backend, console, images, folder, out, err, {}};
    LaneRecords records;
    SetLaneRecords(records, system);
    if (!StartSharedImages(images, console, system)) {
        return kExitFailed;
    }
    struct Release {
        FirmwareImages& images;
        std::vector<std::unique_ptr<GangLane>>& lanes;
        ~Release()
        {
            lanes.clear();  // the sessions before the images they were sending
            ReleaseImageBuffers(images);
        }
    } release{images, lanes};

    for (const std::unique_ptr<GangLane>& lane : lanes) {
        lane->front = std::make_unique<CliLane>(lane->lane, bench);
        if (!StartLane(lane->lane, backend, *lane->front)) {
            console.Line(kPrefix + std::string(Tr("start-up failed")));
            return kExitFailed;
        }
    }
    AwaitHeldTesters(command, *system.keepRunning, lanes);
    for (const std::unique_ptr<GangLane>& lane : lanes) {
        JudgeLane(lane->lane, kPermissionHint);
        lane->front->Judged(lane->lane);
    }

    // The one scan, for the first tester's hardware revision.
    const auto first = std::find_if(lanes.begin(), lanes.end(), [](const std::unique_ptr<GangLane>& lane) {
        return lane->lane.ready;
    });
    if (first != lanes.end()) {
        const std::uint8_t revision = (*first)->lane.service.session->HwRevision.Load();
        console.Detail(kPrefix + FillIn(Tr("step: scanning the firmware folder {1}"), {EscapedText(folder)}));
        ScanFirmwareFolder(images, revision, folder, (*first)->front->Sink());
        for (const std::string& problem : UnreadableImageFiles(folder, revision)) {
            console.Line(kPrefix + FillIn(Tr("warning: {1}"), {problem}));
        }
        for (const std::unique_ptr<GangLane>& lane : lanes) {
            const std::uint8_t own = lane->lane.service.session->HwRevision.Load();
            if (lane->lane.ready && !SamePatterns(own, revision)) {
                constexpr const char* kOtherPatterns = N_("update refused: its hardware revision {1} takes other "
                                                          "image files ({2}) than revision {3} of the first tester "
                                                          "({4}); update it on its own with --tester");
                const std::string ownText = std::to_string(own);
                const std::string firstText = std::to_string(revision);
                const auto filled = [&](const char* text) {
                    return FillIn(text, {ownText, PatternsText(own), firstText, PatternsText(revision)});
                };
                lane->lane.ready = false;
                lane->lane.unsent = UnsentLane{"refused", "hardware revision", WithoutRefusedPrefix(filled(kOtherPatterns))};
                lane->front->Fail(filled(Tr(kOtherPatterns)));
            }
        }
    }

    // Every pass at once; the images stay as the scan left them until the
    // last thread has been joined.
    {
        std::vector<std::jthread> threads;
        for (const std::unique_ptr<GangLane>& lane : lanes) {
            if (!lane->lane.ready) {
                continue;
            }
            // A stop since the lane was judged (while the folder was scanned):
            // no pass begins after it.
            if (lane->lane.service.session->StopRequested()) {
                lane->front->Stopped(Tr("interrupted"));
                continue;
            }
            threads.emplace_back([&images, &records, self = lane.get()] {
                RunLanePass(self->lane, images, records, *self->front);
            });
        }
    }

    // Every tester chosen has its result: those whose pass never began too.
    std::vector<const CliLane*> ended;
    for (const std::unique_ptr<GangLane>& lane : lanes) {
        KeepUnsentLane(lane->lane, records, *lane->front);
        ended.push_back(lane->front.get());
    }
    return EndWithSummary(command, system, ended);
}

} // namespace tolvane::cli
