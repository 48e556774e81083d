#include "cli/CliRun.h"

#include <csignal>

#include <chrono>
#include <cstring>
#include <memory>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "service/RunReadiness.h"
#include "service/ServiceRun.h"
#include "service/Settings.h"
#include "service/Startup.h"
#include "cli/CheckCommand.h"
#include "cli/CliJobs.h"
#include "cli/CountingHid.h"
#include "cli/HistoryCommand.h"
#include "cli/JournalHistoryCommand.h"
#include "cli/ListCommand.h"
#include "cli/FolderProblems.h"
#include "cli/GangUpdate.h"
#include "cli/JsonFailure.h"
#include "cli/UpdateStation.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "common/ProgramVersion.h"
#include "cli/StatusReport.h"
#include "device/CHidDevice.h"
#include "device/TesterSession.h"
#include "servicelog/ReportTemplate.h"
#include "device/TesterHolder.h"
#include "firmware/FolderScan.h"
#include "status/ConnectionPoll.h"

namespace tolvane::cli {

const char* const kPermissionHint = N_(
    "a tester (USB 0xEB03:0x0360) is attached but cannot be opened: permission denied.\n"
    "Install the udev rule 70-tolvane-tester.rules (the package tolvane-cli puts it into /usr/lib/udev/rules.d;\n"
    "res/ in the sources), run 'udevadm control --reload && udevadm trigger' as root, then plug\n"
    "the tester in again.");

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";

StatusReport CurrentStatus(const ConsoleSink& sink, const TesterSession& session, const FirmwareImages& images,
                           const std::string& folder)
{
    StatusInputs inputs;
    inputs.connected = session.Connected.IsRaised();
    inputs.hwRevision = session.HwRevision.Load();
    inputs.deviceTexts = session.Identity;
    inputs.statusText = sink.StatusText();
    inputs.folder = folder;
    inputs.device = session.DeviceVersions;
    inputs.file = images.FileVersions;
    inputs.images = &images;
    return MakeStatusReport(inputs);
}

std::string AbsoluteLogPath(const CliCommand& command)
{
    if (command.logFile == kStandardOutputFile) {
        return command.logFile;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(command.logFile, error);
    return error ? command.logFile : absolute.string();
}

// Another program holds the tester: wait for it to let go, up to --wait,
// polling as the window's worker would. Ends early when interrupted.
void AwaitTester(const CliCommand& command, TesterSession& session, ConsoleSink& sink, Console& console)
{
    if (command.waitSeconds == 0 || !HeldElsewhere(session)) {
        return;
    }
    console.Line(kPrefix + FillIn(Tr("{1}; waiting up to {2} s"),
                                  {InUseLine(*HeldElsewhere(session), Tr), std::to_string(command.waitSeconds)}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.waitSeconds);
    while (HeldElsewhere(session) && !session.StopRequested() && std::chrono::steady_clock::now() < deadline) {
        PauseWorker(sink.Run(), kCyclePause);
        session.RefreshRequest.Raise();
        PollConnection(session, sink);
    }
}

int RunCommand(const CliCommand& command, const CliSystem& system, Console& console, HidBackend& backend)
{
    const std::string folder = ResolveFolder(command, system);
    // The window shows a mistyped or unreadable folder as "Unbekannt"
    // everywhere; a script would take "nothing to update" for success.
    if (command.kind != CommandKind::ReadLog) {
        if (const std::optional<std::string> problem = FolderProblem(folder)) {
            if (command.kind == CommandKind::Update) {
                console.Line(kPrefix + FillIn(Tr("update refused: {1}"), {*problem}));
                return kExitFailed;
            }
            console.Line(kPrefix + FillIn(Tr("warning: {1}"), {*problem}));
        }
    }
    // Before our own session claims a tester: the listing behind the choice
    // must find every tester free that no other program holds.
    std::optional<TesterChoice> choice;
    if (const std::optional<int> ended = ChooseTester(command, system, backend, choice)) {
        return *ended;
    }
    RunContext run = system.run;
    RaiseRunningFlag(system);
    ServiceRun core(*system.keepRunning);
    core.tester = command.tester;
    const StartupMessage show = [&console](const std::string& text) { console.Line(kPrefix + Translated(text)); };
    if (!StartRun(core, backend, show, run)) {
        console.Line(kPrefix + std::string(Tr("start-up failed")));
        return kExitFailed;
    }
    TesterSession& session = *core.session;
    if (choice) {
        session.Device().Serve(*choice);
    }

    ConsoleSink sink(console, run, {command.yes, system.stdinIsTerminal, system.waitForEnter},
                       command.open ? system.openViewer : nullptr, static_cast<int>(command.flashModule.value_or(0)));
    const ReportRequest reportRequest{folder, ReportTemplatePaths(core.programFolder, run)};
    sink.NameTemplatePaths(reportRequest.templatePaths);
    const JobContext context{command, system, console, sink, session, core.images, folder,
                             command.kind == CommandKind::ReadLog ? AbsoluteLogPath(command) : std::string(),
                             reportRequest, {}, nullptr};

    // The first turn of a worker's cycle: everything that a job decides on is
    // read fresh. Connected is 0, so the poll's first find reads the whole
    // identity; RefreshRequest stays clear, as in the window's first turn, so
    // the polls inside a pass (while a restarting tester is waited for) send
    // no queries that the engine did not ask for.
    ResetIdentity(session, sink);
    session.RefreshRequest.Clear();
    console.Detail(kPrefix + std::string(Tr("step: looking for the tester")));
    PollConnection(session, sink);
    AwaitTester(command, session, sink, console);
    const RunReadiness found = JudgeReadiness(session, command.tester);
    if (found.state == Readiness::HeldWhileStopped) {
        return context.Stopped(FillIn(Tr("interrupted while waiting: {1}"), {InUseLine(*found.holder, Tr)}));
    }
    if (found.state == Readiness::Held) {
        // Nothing of ours reached the tester; its holder's work goes on.
        return context.Fail(InUseLine(*found.holder, Tr));
    }
    if (found.state == Readiness::OtherSerial) {
        console.Line(kPrefix + FillIn(Tr("no tester matches --tester {1}: the tester at {2} reports serial {3}"),
                                      {EscapedText(command.tester->Text()), EscapedText(session.Device().Choice()->node),
                                       session.Identity.serial}));
        return kExitNoTester;
    }
    console.Detail(kPrefix + FillIn(Tr("step: scanning the firmware folder {1}"), {EscapedText(folder)}));
    ScanFirmwareFolder(core.images, session.HwRevision.Load(), folder, sink);
    if (command.kind != CommandKind::ReadLog) {
        for (const std::string& problem : UnreadableImageFiles(folder, session.HwRevision.Load())) {
            console.Line(kPrefix + FillIn(Tr("warning: {1}"), {problem}));
        }
    }

    if (command.kind == CommandKind::Status) {
        const StatusReport report = CurrentStatus(sink, session, core.images, folder);
        system.out(command.json ? FormatStatusJson(report) : FormatStatusText(report));
    }
    switch (JudgeReadiness(session, command.tester).state) {
    case Readiness::PermissionDenied:
        // The poll may have shown its own hint already (as a message).
        console.Line(kPrefix + std::string(sink.Messages().empty() ? Tr(kPermissionHint)
                                                                    : Tr("permission denied (see above)")));
        return kExitNoTester;
    case Readiness::NotFound:
        console.Line(kPrefix + std::string(Tr("no tester found (USB 0xEB03:0x0360)")));
        return kExitNoTester;
    case Readiness::NotAnswering: return context.Fail(Tr("the tester was found but does not answer"));
    case Readiness::Stopped: return context.Stopped(Tr("interrupted"));
    case Readiness::Ready:
    case Readiness::Held:
    case Readiness::HeldWhileStopped:
    case Readiness::OtherSerial: break;
    }
    switch (command.kind) {
    case CommandKind::Update: return RunUpdateCommand(context);
    case CommandKind::ReadLog: return RunReadLogCommand(context);
    case CommandKind::Report: return RunReportCommand(context);
    case CommandKind::Status:
    case CommandKind::List:
    case CommandKind::Check:
    case CommandKind::History:
    case CommandKind::Help:
    case CommandKind::Version: break;
    }
    return kExitDone;
}

} // namespace

void RaiseRunningFlag(const CliSystem& system)
{
    // Raised first: a signal from here on clears it itself.
    system.keepRunning->Raise();
    if (system.stopSignal && system.stopSignal() != 0) {
        system.keepRunning->Clear();
    }
}

std::string ResolveFolder(const CliCommand& command, const CliSystem& system)
{
    if (command.folder) {
        return *command.folder;
    }
    // Read only: the command line never writes the window program's settings.
    std::string folder = ReadSetting(system.settingsFile, kPathsSection, kFirmwareFolderKey);
    return folder.empty() ? system.currentFolder : folder;
}

int JobContext::Fail(const std::string& what) const
{
    console.Line(kPrefix + what);
    if (said != nullptr) {
        *said = what;
    }
    return kExitFailed;
}

int JobContext::Stopped(const std::string& what) const
{
    console.Line(kPrefix + what);
    if (said != nullptr) {
        *said = what;
    }
    return kExitStopped;
}

namespace {

// watch: with --json, what takes note of the run's output (JsonFailure.h).
int RunParsedCli(const std::vector<std::string>& arguments, const CliSystem& given, JsonFailureWatch* watch)
{
    // The run's own stop flag where none was handed in.
    SharedByte ownStop;
    CliSystem system = given;
    if (system.keepRunning == nullptr) {
        system.keepRunning = &ownStop;
    }
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    // Whose signatures count, and whether they must: for every job of the run.
    system.run.signatures = SignaturePolicyFrom(parsed.command && parsed.command->requireSigned, system.settingsFile,
                                                system.systemSettingsFile, system.trustFolder);
    if (!parsed.command) {
        system.err(kPrefix + parsed.error + "\n" + Tr("Try 'tolvane-cli --help'.\n"));
        return kExitUsage;
    }
    if (parsed.command->kind == CommandKind::Help) {
        system.out(HelpText());
        return kExitDone;
    }
    if (parsed.command->kind == CommandKind::Version) {
        system.out(std::string("tolvane-cli ") + kProgramVersion + "\n");
        return kExitDone;
    }
    if (parsed.command->kind == CommandKind::ReadLog && parsed.command->logFile == kStandardOutputFile &&
        system.stdoutIsTerminal) {
        // The log is bytes, not text: a terminal would take them for its own codes.
        system.err(kPrefix + std::string(Tr("read-log -: standard output is a terminal; send it to a file or a pipe")) +
                   "\n");
        return kExitUsage;
    }
    if (parsed.command->kind == CommandKind::Check) {
        return RunCheckCommand(*parsed.command, system);  // needs no tester: no device is opened
    }
    if (parsed.command->kind == CommandKind::History) {
        return parsed.command->journal ? RunJournalHistoryCommand(*parsed.command, system)
                                       : RunHistoryCommand(*parsed.command, system);
    }
    const CliCommand& command = *parsed.command;
    Console console(system.err, system.stderrIsTerminal, system.escapesAllowed, command.verbosity);
    std::unique_ptr<HidBackend> hidapi;
    HidBackend* backend = system.backend;
    if (backend == nullptr) {
        hidapi = MakeHidapiBackend();
        backend = hidapi.get();
    }
    CountingHidBackend counted(*backend);
    HidBackend& used = command.verbosity == Verbosity::Verbose ? counted : *backend;
    const int status = command.kind == CommandKind::List ? RunListCommand(command, system, used)
                       : command.ServesArrivals()        ? RunUpdateStation(command, system, console, used)
                       : command.UpdatesSeveral()        ? RunGangUpdate(command, system, console, used)
                                                         : RunCommand(command, system, console, used);
    if (watch != nullptr) {
        watch->Freeze();  // the counts are no error
    }
    console.Detail(kPrefix + ReportCountsText(*counted.Counts()));
    if (status != kExitStopped) {
        return status;
    }
    const int signal = system.stopSignal ? system.stopSignal() : 0;
    return kExitSignalBase + (signal != 0 ? signal : SIGINT);
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, const CliSystem& system)
{
    int status = kExitDone;
    if (!AsksForJson(arguments)) {
        status = RunParsedCli(arguments, system, nullptr);
    } else {
        // A script reads standard output: it gets a document whatever the end.
        JsonFailureWatch watch(system.out, system.err, kPrefix);
        CliSystem watched = system;
        watched.out = watch.Out();
        watched.err = watch.Err();
        status = RunParsedCli(arguments, watched, &watch);
        if (const std::string document = watch.Document(status); !document.empty()) {
            system.out(document);
        }
    }
    const std::string lost = system.outputLost ? system.outputLost() : std::string();
    if (lost.empty() || status != kExitDone) {
        return status;
    }
    system.err(kPrefix + FillIn(Tr("the results could not be written to standard output: {1}\n"),
                                {TranslatedSystemReason(lost)}));
    return kExitOutputLost;
}

} // namespace tolvane::cli
