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
constexpr const char* kSummaryHeading = N_("Summary:");
constexpr const char* kSummaryIndent = "  ";
constexpr const char* kSummaryGap = "  ";

// The testers --all or the selectors name, each once.
std::optional<int> ChooseTesters(const CliCommand& command, const CliSystem& system, HidBackend& backend,
                                 std::vector<std::unique_ptr<Lane>>& lanes)
{
    const auto add = [&lanes, &system](TesterChoice choice, std::optional<TesterSelector> selector) {
        const bool known = std::any_of(lanes.begin(), lanes.end(), [&choice](const std::unique_ptr<Lane>& lane) {
            return lane->choice.node == choice.node;
        });
        if (!known) {
            auto lane = std::make_unique<Lane>(*system.keepRunning);
            lane->choice = std::move(choice);
            lane->selector = std::move(selector);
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

std::string WhereText(const TesterChoice& choice)
{
    if (!choice.port) {
        return EscapedText(choice.node);
    }
    // Appended piece by piece: GCC 12 at -O3 misreads `"@" + std::string` as
    // an overlapping copy (-Wrestrict).
    std::string where = "@";
    where += EscapedText(*choice.port);
    return where;
}

} // namespace

bool StartLane(Lane& lane, const CliCommand& command, const CliSystem& system, HidBackend& backend,
               SharedLines& out, SharedLines& err, std::mutex& keyboard)
{
    lane.name = WhereText(lane.choice);
    lane.run = system.run;
    lane.system = system;
    lane.system.out = out.Named(lane.name);
    lane.system.err = err.Named(lane.name);
    lane.console = std::make_unique<Console>(lane.system.err, false, system.escapesAllowed, command.verbosity);
    const StartupMessage show = [&lane](const std::string& text) { lane.console->Line(kPrefix + text); };
    lane.service.tester = lane.selector;
    if (!StartRun(lane.service, backend, show, lane.run, RunImages::Shared)) {
        return false;
    }
    TesterSession& session = *lane.service.session;
    session.Device().Serve(lane.choice);
    Lane* const self = &lane;
    const auto testerPresent = [&backend, self] {
        for (const HidInterfaceInfo& info : backend.Enumerate(kTesterVendorId, kTesterProductId)) {
            if (IsChosen(info, self->service.session->Device().Choice())) {
                return true;
            }
        }
        return false;
    };
    // One keyboard for every tester: one prompt at a time takes the Enter.
    const auto waitForEnter = [&keyboard, &system, self] {
        const std::lock_guard lock(keyboard);
        self->console->Line(Tr("press Enter for this tester"));
        return system.waitForEnter ? system.waitForEnter() : false;
    };
    lane.sink = std::make_unique<ConsoleSink>(
        *lane.console, lane.run,
        PromptAnswers{command.yes, system.stdinIsTerminal, waitForEnter, testerPresent, system.unplugWaitLimit,
                      system.keepRunning},
        nullptr, static_cast<int>(command.flashModule.value_or(0)));

    ResetIdentity(session, *lane.sink);
    session.RefreshRequest.Clear();
    PollConnection(session, *lane.sink);
    return true;
}

namespace {

// --wait: the testers another program holds are polled until each is free,
// the time is up or a stop comes; then all begin together.
void AwaitHeldTesters(const CliCommand& command, const SharedByte& keepRunning,
                      std::vector<std::unique_ptr<Lane>>& lanes)
{
    const auto anyHeld = [&lanes] {
        return std::any_of(lanes.begin(), lanes.end(),
                           [](const std::unique_ptr<Lane>& lane) { return HeldElsewhere(*lane->service.session).has_value(); });
    };
    if (command.waitSeconds == 0 || !anyHeld()) {
        return;
    }
    for (const std::unique_ptr<Lane>& lane : lanes) {
        if (const std::optional<TesterHolder>& holder = HeldElsewhere(*lane->service.session)) {
            lane->console->Line(kPrefix + FillIn(Tr("{1}; waiting up to {2} s"),
                                                 {InUseLine(*holder, Tr), std::to_string(command.waitSeconds)}));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.waitSeconds);
    while (anyHeld() && keepRunning.IsRaised() && std::chrono::steady_clock::now() < deadline) {
        PauseWorker(lanes.front()->run, kCyclePause);
        for (const std::unique_ptr<Lane>& lane : lanes) {
            if (HeldElsewhere(*lane->service.session)) {
                lane->service.session->RefreshRequest.Raise();
                PollConnection(*lane->service.session, *lane->sink);
            }
        }
    }
}

} // namespace

JobContext LaneContext(Lane& lane, const CliCommand& command, FirmwareImages& images, const std::string& folder,
                       ProgressReport progress)
{
    return JobContext{command, lane.system, *lane.console, *lane.sink, *lane.service.session, images, folder,
                      std::string(), ReportRequest{}, std::move(progress), &lane.said};
}

void JudgeLane(Lane& lane, const CliCommand& command, FirmwareImages& images, const std::string& folder)
{
    const JobContext context = LaneContext(lane, command, images, folder, {});
    TesterSession& session = *lane.service.session;
    const RunReadiness found = JudgeReadiness(session, lane.selector);
    if (session.Connected.IsRaised()) {
        lane.serial = TesterAsRead(session).serial;
        if (lane.serial) {
            lane.name = std::to_string(*lane.serial);
        }
    }
    constexpr const char* kIdentityStep = "identity";
    constexpr const char* kNotFound = N_("the tester was not found");
    constexpr const char* kNotAnswering = N_("the tester was found but does not answer");
    constexpr const char* kOtherSerial = N_("no tester matches --tester {1}: the tester at {2} reports serial {3}");
    switch (found.state) {
    case Readiness::Held:
        lane.heldElsewhere = true;
        lane.unsent = Lane::Unsent{"skipped", "", InUseLine(*found.holder)};
        lane.status = context.Fail(FillIn(Tr("skipped: {1}"), {InUseLine(*found.holder, Tr)}));
        return;
    case Readiness::HeldWhileStopped:
        lane.heldElsewhere = true;
        lane.status = context.Stopped(FillIn(Tr("interrupted while waiting: {1}"), {InUseLine(*found.holder, Tr)}));
        return;
    case Readiness::PermissionDenied:
        lane.unsent = Lane::Unsent{"failed", kIdentityStep, kPermissionHint};
        lane.status = context.Fail(Tr(kPermissionHint));
        return;
    case Readiness::NotFound:
        lane.unsent = Lane::Unsent{"failed", kIdentityStep, kNotFound};
        lane.status = context.Fail(Tr(kNotFound));
        return;
    case Readiness::OtherSerial: {
        const std::string selector = EscapedText(lane.selector->Text());
        const std::string node = EscapedText(session.Device().Choice()->node);
        const auto filled = [&](const char* text) { return FillIn(text, {selector, node, session.Identity.serial}); };
        lane.unsent = Lane::Unsent{"failed", kIdentityStep, filled(kOtherSerial)};
        lane.status = context.Fail(filled(Tr(kOtherSerial)));
        return;
    }
    case Readiness::NotAnswering:
        lane.unsent = Lane::Unsent{"failed", kIdentityStep, kNotAnswering};
        lane.status = context.Fail(Tr(kNotAnswering));
        return;
    case Readiness::Stopped:
        lane.status = context.Stopped(Tr("interrupted"));
        return;
    case Readiness::Ready: break;
    }
    lane.ready = true;
}

bool SamePatterns(std::uint8_t a, std::uint8_t b)
{
    return (a < kSecondPatternRevision) == (b < kSecondPatternRevision);
}

std::string PatternsText(std::uint8_t revision)
{
    return std::string("*") + std::string(SlotExtension(kBootloaderSlot, revision)) + ", *" +
           std::string(SlotExtension(kProgramSlot, revision));
}

namespace {

std::string ProgressLine(const Lane& lane, const std::string& phase, unsigned percent)
{
    JsonWriter json;
    json.BeginDocument().Key("serial").IntOrNull(lane.serial).Key("event").String("progress");
    json.Key("phase").String(phase).Key("percent").Int(percent).EndObject();
    return json.Text() + "\n";
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

} // namespace

std::string ResultLine(const HistoryRecord& record)
{
    JsonWriter json;
    json.BeginDocument().Key("event").String("result");
    WriteHistoryRecordMembers(json, record);
    json.EndObject();
    return json.Text() + "\n";
}

namespace {

// The record's reason for a refusal: its outcome says "refused" already.
std::string WithoutRefusedPrefix(std::string text)
{
    constexpr std::string_view kRefused = "update refused: ";
    return text.starts_with(kRefused) ? text.substr(kRefused.size()) : text;
}

} // namespace

void KeepUnsentLane(Lane& lane, const CliCommand& command, SharedLines& out)
{
    if (!lane.unsent) {
        return;
    }
    const TesterSession& session = *lane.service.session;
    HistoryJobRun run = BeginHistoryRun(session, HistoryProgram::CommandLine);
    EndHistoryRun(session, run);
    const HistoryRecord record = UnsentUpdateRecord(run, lane.unsent->outcome, lane.unsent->step, lane.unsent->reason);
    if (command.json) {
        out.Write(ResultLine(record));
    }
    AddHistoryRecord(lane.system, record);
}

std::string SummaryText(const Lane& lane)
{
    if (lane.status == kExitDone) {
        if (!lane.update.passRan || lane.update.outcome.end == UpdateEnd::NothingDue) {
            return Tr("nothing due");
        }
        // The bootloader and the program are words for the reader; a flash
        // module stays as the folder names it (flash.bmw).
        std::vector<std::string> targets;
        for (const std::string& target : lane.update.record.completed) {
            const bool word = target == HistoryTarget(kBootloaderSlot) || target == HistoryTarget(kProgramSlot);
            targets.push_back(word ? std::string(Tr(target.c_str())) : target);
        }
        const std::string completed = Joined(targets);
        return completed.empty() ? std::string(Tr("updated")) : FillIn(Tr("updated: {1}"), {completed});
    }
    const HistoryRecord& record = lane.update.record;
    if (lane.status == kExitStopped) {
        return FillIn(Tr("stopped: {1}"), {lane.said});
    }
    if (lane.heldElsewhere || (lane.unsent && lane.unsent->outcome == "refused")) {
        return lane.said;  // "skipped: the tester is in use by ...", "update refused: ..."
    }
    if (lane.update.passRan && record.outcome == "failed" && !record.step.empty()) {
        // The record's step and reason, as the service history keeps them.
        return record.reason.empty() ? FillIn(Tr("failed at {1}"), {record.step})
                                     : FillIn(Tr("failed at {1}: {2}"), {record.step, record.reason});
    }
    return FillIn(Tr("failed: {1}"), {lane.said});
}

bool StartSharedImages(FirmwareImages& images, Console& console, const CliSystem& system)
{
    const StartupMessage show = [&console](const std::string& text) { console.Line(kPrefix + text); };
    if (!AllocateImageBuffers(images, show, system.run)) {
        console.Line(kPrefix + std::string(Tr("start-up failed")));
        return false;
    }
    return true;
}

void RunLanePass(Lane& lane, const CliCommand& command, FirmwareImages& images, const std::string& folder,
                 SharedLines& out, std::mutex& records)
{
    ProgressReport progress;
    if (command.json && command.verbosity != Verbosity::Quiet) {
        progress = [&out, &lane](const std::string& phase, unsigned percent) {
            out.Write(ProgressLine(lane, phase, percent));
        };
    }
    const JobContext context = LaneContext(lane, command, images, folder, std::move(progress));
    lane.update = UpdateTester(context, PassImages::Shared);
    lane.status = lane.update.status;
    if (!lane.update.passRan) {
        if (!lane.update.refusal.empty()) {
            lane.unsent = Lane::Unsent{"refused", "unplug prompt", WithoutRefusedPrefix(lane.update.refusal)};
            const std::lock_guard lock(records);
            KeepUnsentLane(lane, command, out);
        }
        return;
    }
    if (command.json) {
        out.Write(ResultLine(lane.update.record));
    }
    if (lane.update.keep) {
        const std::lock_guard lock(records);
        AddHistoryRecord(lane.system, lane.update.record);
    }
}

int EndWithSummary(const CliCommand& command, const CliSystem& system, const std::vector<const Lane*>& lanes)
{
    std::string summary = std::string(Tr(kSummaryHeading)) + "\n";
    bool failed = false;
    // A stop that came after every pass had ended stopped none of them: the
    // run ends as its passes did, as the update of one tester does.
    bool stopped = false;
    for (const Lane* lane : lanes) {
        // Two testers with one serial number are told apart by their ports
        // (the station's passes of one tester, arrival after arrival, are not).
        const auto where = [](const Lane* of) { return of->choice.port ? "@" + *of->choice.port : of->choice.node; };
        const bool shared = std::any_of(lanes.begin(), lanes.end(), [&](const Lane* other) {
            return other->name == lane->name && where(other) != where(lane);
        });
        const std::string name = shared ? lane->name + " " + EscapedText(where(lane)) : lane->name;
        summary += kSummaryIndent + name + kSummaryGap + SummaryText(*lane) + "\n";
        failed = failed || lane->status == kExitFailed;
        stopped = stopped || lane->status == kExitStopped;
    }
    // With --json standard output carries only the JSON lines.
    (command.json ? system.err : system.out)(summary);
    if (stopped) {
        return kExitStopped;
    }
    return failed ? kExitFailed : kExitDone;
}

int RunGangUpdate(const CliCommand& command, const CliSystem& system, Console& console, HidBackend& backend)
{
    const std::string folder = ResolveFolder(command, system);
    if (const std::optional<std::string> problem = FolderProblem(folder)) {
        console.Line(kPrefix + FillIn(Tr("update refused: {1}"), {*problem}));
        return kExitFailed;
    }
    // Before any session of ours claims a tester, so the listing behind a
    // serial selector finds them all free.
    std::vector<std::unique_ptr<Lane>> lanes;
    if (const std::optional<int> ended = ChooseTesters(command, system, backend, lanes)) {
        return *ended;
    }
    RaiseRunningFlag(system);
    SharedLines out(system.out);
    SharedLines err(system.err);
    std::mutex keyboard;  // guards standard input: one tester's prompt at a time

    // One set of images for every tester, released after the last pass.
    FirmwareImages images;
    if (!StartSharedImages(images, console, system)) {
        return kExitFailed;
    }
    struct Release {
        FirmwareImages& images;
        std::vector<std::unique_ptr<Lane>>& lanes;
        ~Release()
        {
            lanes.clear();  // the sessions before the images they were sending
            ReleaseImageBuffers(images);
        }
    } release{images, lanes};

    for (const std::unique_ptr<Lane>& lane : lanes) {
        if (!StartLane(*lane, command, system, backend, out, err, keyboard)) {
            console.Line(kPrefix + std::string(Tr("start-up failed")));
            return kExitFailed;
        }
    }
    AwaitHeldTesters(command, *system.keepRunning, lanes);
    for (const std::unique_ptr<Lane>& lane : lanes) {
        JudgeLane(*lane, command, images, folder);
    }

    // The one scan, for the first tester's hardware revision.
    const auto first = std::find_if(lanes.begin(), lanes.end(), [](const std::unique_ptr<Lane>& lane) {
        return lane->ready;
    });
    if (first != lanes.end()) {
        const std::uint8_t revision = (*first)->service.session->HwRevision.Load();
        console.Detail(kPrefix + FillIn(Tr("step: scanning the firmware folder {1}"), {EscapedText(folder)}));
        ScanFirmwareFolder(images, revision, folder, *(*first)->sink);
        for (const std::string& problem : UnreadableImageFiles(folder, revision)) {
            console.Line(kPrefix + FillIn(Tr("warning: {1}"), {problem}));
        }
        for (const std::unique_ptr<Lane>& lane : lanes) {
            const std::uint8_t own = lane->service.session->HwRevision.Load();
            if (lane->ready && !SamePatterns(own, revision)) {
                constexpr const char* kOtherPatterns = N_("update refused: its hardware revision {1} takes other "
                                                          "image files ({2}) than revision {3} of the first tester "
                                                          "({4}); update it on its own with --tester");
                const std::string ownText = std::to_string(own);
                const std::string firstText = std::to_string(revision);
                const auto filled = [&](const char* text) {
                    return FillIn(text, {ownText, PatternsText(own), firstText, PatternsText(revision)});
                };
                lane->ready = false;
                lane->unsent = Lane::Unsent{"refused", "hardware revision", WithoutRefusedPrefix(filled(kOtherPatterns))};
                lane->status = LaneContext(*lane, command, images, folder, {}).Fail(filled(Tr(kOtherPatterns)));
            }
        }
    }

    // Every pass at once; the images stay as the scan left them until the
    // last thread has been joined.
    std::mutex records;  // guards the service history and the journal's notes
    {
        std::vector<std::jthread> threads;
        for (const std::unique_ptr<Lane>& lane : lanes) {
            if (!lane->ready) {
                continue;
            }
            // A stop since the lane was judged (while the folder was scanned):
            // no pass begins after it.
            if (lane->service.session->StopRequested()) {
                lane->status = LaneContext(*lane, command, images, folder, {}).Stopped(Tr("interrupted"));
                continue;
            }
            threads.emplace_back([&command, &images, &folder, &out, &records, self = lane.get()] {
                RunLanePass(*self, command, images, folder, out, records);
            });
        }
    }

    // Every tester chosen has its result: those whose pass never began too.
    std::vector<const Lane*> ended;
    for (const std::unique_ptr<Lane>& lane : lanes) {
        if (!lane->update.passRan && lane->update.refusal.empty()) {
            KeepUnsentLane(*lane, command, out);
        }
        ended.push_back(lane.get());
    }
    return EndWithSummary(command, system, ended);
}

} // namespace tolvane::cli
