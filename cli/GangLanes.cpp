#include "cli/GangLanes.h"

#include <algorithm>
#include <string_view>

#include "cli/FolderProblems.h"
#include "cli/HistoryCommand.h"
#include "common/EscapedText.h"
#include "common/JsonWriter.h"
#include "common/Translatable.h"
#include "device/CHidDevice.h"
#include "device/HidBackend.h"
#include "device/TesterHolder.h"
#include "device/TesterSession.h"
#include "firmware/ImageSlotTable.h"
#include "history/HistoryRecords.h"
#include "service/MessageCatalogues.h"
#include "service/Startup.h"

namespace tolvane::cli {

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";
constexpr const char* kSummaryHeading = N_("Summary:");
constexpr const char* kSummaryIndent = "  ";
constexpr const char* kSummaryGap = "  ";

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

std::string ProgressLine(const TesterLane& lane, const std::string& phase, unsigned percent)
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

void SetLaneRecords(LaneRecords& records, const CliSystem& system)
{
    records.folder = system.historyFolder;
    records.journal = system.journal;
    records.access = HistoryAccessOf(system);
}

CliLane::CliLane(TesterLane& lane, LaneBench& bench) : lane(lane), bench_(bench)
{
    const CliCommand& command = bench.command;
    const CliSystem& system = bench.system;
    name = WhereText(lane.choice);
    lane.run = system.run;
    lane.request = UpdateRequestOf(command, bench.folder);
    lane.program = HistoryProgram::CommandLine;
    system_ = system;
    system_.out = bench.out.Named(name);
    system_.err = bench.err.Named(name);
    console_ = std::make_unique<Console>(system_.err, false, system.escapesAllowed, command.verbosity);
    // One keyboard for every tester: one prompt at a time takes the Enter.
    const auto waitForEnter = [&bench, this] {
        const std::lock_guard lock(bench.keyboard);
        console_->Line(Tr("press Enter for this tester"));
        return bench.system.waitForEnter ? bench.system.waitForEnter() : false;
    };
    sink_ = std::make_unique<ConsoleSink>(
        *console_, lane.run,
        PromptAnswers{command.yes, system.stdinIsTerminal, waitForEnter},
        nullptr, static_cast<int>(command.flashModule.value_or(0)));
}

void CliLane::Say(const std::string& text) { console_->Line(kPrefix + text); }

void CliLane::StartupMessage(const std::string& text) { Say(text); }

void CliLane::Fail(const std::string& what)
{
    Say(what);
    said = what;
    status = kExitFailed;
}

void CliLane::Stopped(const std::string& what)
{
    Say(what);
    said = what;
    status = kExitStopped;
}

JobContext CliLane::Context()
{
    return JobContext{bench_.command, system_, *console_, *sink_, *lane.service.session, bench_.images,
                      bench_.folder, std::string(), ReportRequest{}, {}, &said};
}

void CliLane::Judged(TesterLane& judged)
{
    if (judged.startFailed) {
        Fail(Tr("start-up failed"));
        return;
    }
    if (judged.serial) {
        name = std::to_string(*judged.serial);
    }
    const RunReadiness& found = judged.readiness;
    switch (found.state) {
    case Readiness::Held: Fail(FillIn(Tr("skipped: {1}"), {InUseLine(*found.holder, Tr)})); return;
    case Readiness::HeldWhileStopped:
        Stopped(FillIn(Tr("interrupted while waiting: {1}"), {InUseLine(*found.holder, Tr)}));
        return;
    case Readiness::PermissionDenied: Fail(Tr(kPermissionHint)); return;
    case Readiness::NotFound: Fail(Tr(kLaneNotFound)); return;
    case Readiness::OtherSerial: {
        const TesterSession& session = *judged.service.session;
        Fail(FillIn(Tr(kLaneOtherSerial), {EscapedText(judged.selector->Text()),
                                            EscapedText(session.Device().Choice()->node), session.Identity.serial}));
        return;
    }
    case Readiness::NotAnswering: Fail(Tr(kLaneNotAnswering)); return;
    case Readiness::Stopped: Stopped(Tr("interrupted")); return;
    case Readiness::Ready: break;
    }
}

std::optional<UnsentLane> CliLane::PassBegins(TesterLane& passing)
{
    const JobContext context = Context();
    if (std::optional<std::string> refusal = RefuseUnanswerablePrompt(context, passing.request)) {
        status = kExitFailed;
        return UnsentLane{"refused", "unplug prompt", WithoutRefusedPrefix(std::move(*refusal))};
    }
    const TesterSession& session = *passing.service.session;
    before_ = session.DeviceVersions;
    scanRevision_ = session.HwRevision.Load();
    ProgressReport progress;
    if (bench_.command.json && bench_.command.verbosity != Verbosity::Quiet) {
        progress = [this](const std::string& phase, unsigned percent) {
            bench_.out.Write(ProgressLine(lane, phase, percent));
        };
    }
    tracker_.emplace(*console_, std::move(progress));
    sink_->TrackProgress(&*tracker_);
    return std::nullopt;
}

void CliLane::PassEnded(TesterLane& passed)
{
    sink_->TrackProgress(nullptr);
    tracker_->Finish();
    tracker_.reset();
    status = ConcludeUpdate(Context(), passed.outcome, before_, scanRevision_, passed.record);
}

void CliLane::Recorded(const TesterLane& recorded, const std::vector<std::string>& problems)
{
    if (bench_.command.json) {
        bench_.out.Write(ResultLine(recorded.record));
    }
    for (const std::string& problem : problems) {
        system_.err(kPrefix + problem + "\n");
    }
}

void CliLane::ScanBegins(const std::string& folder)
{
    bench_.console.Detail(kPrefix + FillIn(Tr("step: scanning the firmware folder {1}"), {EscapedText(folder)}));
}

void CliLane::ScanEnded(const std::string& folder, std::uint8_t hwRevision)
{
    for (const std::string& problem : UnreadableImageFiles(folder, hwRevision)) {
        bench_.console.Line(kPrefix + FillIn(Tr("warning: {1}"), {problem}));
    }
}

std::string PatternsText(std::uint8_t revision)
{
    return std::string("*") + std::string(SlotExtension(kBootloaderSlot, revision)) + ", *" +
           std::string(SlotExtension(kProgramSlot, revision));
}

std::string WithoutRefusedPrefix(std::string text)
{
    constexpr std::string_view kRefused = "update refused: ";
    return text.starts_with(kRefused) ? text.substr(kRefused.size()) : text;
}

std::string ResultLine(const HistoryRecord& record)
{
    JsonWriter json;
    json.BeginDocument().Key("event").String("result");
    WriteHistoryRecordMembers(json, record);
    json.EndObject();
    return json.Text() + "\n";
}

std::string SummaryText(const CliLane& front)
{
    const TesterLane& lane = front.lane;
    if (front.status == kExitDone) {
        if (!lane.passRan || lane.outcome.end == UpdateEnd::NothingDue) {
            return Tr("nothing due");
        }
        // The bootloader and the program are words for the reader; a flash
        // module stays as the folder names it (flash.bmw).
        std::vector<std::string> targets;
        for (const std::string& target : lane.record.completed) {
            const bool word = target == HistoryTarget(kBootloaderSlot) || target == HistoryTarget(kProgramSlot);
            targets.push_back(word ? std::string(Tr(target.c_str())) : target);
        }
        const std::string completed = Joined(targets);
        return completed.empty() ? std::string(Tr("updated")) : FillIn(Tr("updated: {1}"), {completed});
    }
    if (front.status == kExitStopped) {
        return FillIn(Tr("stopped: {1}"), {front.said});
    }
    const bool held = lane.readiness.state == Readiness::Held || lane.readiness.state == Readiness::HeldWhileStopped;
    if (held || (lane.unsent && lane.unsent->outcome == "refused")) {
        return front.said;  // "skipped: the tester is in use by ...", "update refused: ..."
    }
    const HistoryRecord& record = lane.record;
    if (lane.passRan && record.outcome == "failed" && !record.step.empty()) {
        // The record's step and reason, as the service history keeps them.
        return record.reason.empty() ? FillIn(Tr("failed at {1}"), {record.step})
                                     : FillIn(Tr("failed at {1}: {2}"), {record.step, record.reason});
    }
    return FillIn(Tr("failed: {1}"), {front.said});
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

int EndWithSummary(const CliCommand& command, const CliSystem& system, const std::vector<const CliLane*>& lanes)
{
    std::string summary = std::string(Tr(kSummaryHeading)) + "\n";
    bool failed = false;
    // A stop that came after every pass had ended stopped none of them: the
    // run ends as its passes did, as the update of one tester does.
    bool stopped = false;
    for (const CliLane* lane : lanes) {
        // Two testers with one serial number are told apart by their ports
        // (the station's passes of one tester, arrival after arrival, are not).
        const auto where = [](const CliLane* of) {
            const TesterChoice& choice = of->lane.choice;
            return choice.port ? "@" + *choice.port : choice.node;
        };
        const bool shared = std::any_of(lanes.begin(), lanes.end(), [&](const CliLane* other) {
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

} // namespace tolvane::cli
