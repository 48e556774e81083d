#include "cli/CliRun.h"

#include <csignal>

#include <chrono>
#include <memory>

#include "app/ProgramFolder.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "cli/CheckCommand.h"
#include "cli/CliJobs.h"
#include "cli/HistoryCommand.h"
#include "cli/JournalHistoryCommand.h"
#include "cli/FolderProblems.h"
#include "common/ProgramVersion.h"
#include "cli/StatusReport.h"
#include "common/ServiceState.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/TesterHolder.h"
#include "firmware/FolderScan.h"
#include "status/ConnectionPoll.h"

namespace tolvane::cli {

const char* const kPermissionHint =
    "a tester (USB 0xEB03:0x0360) is attached but cannot be opened: permission denied.\n"
    "Install the udev rule 70-tolvane-tester.rules (the package puts it into /usr/lib/udev/rules.d;\n"
    "res/ in the sources), run 'udevadm control --reload && udevadm trigger' as root, then plug\n"
    "the tester in again.";

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";

// The image buffers and the device object, released in the window program's
// order when the run ends, whatever way it ends.
class StartedCore {
public:
    StartedCore(HidBackend& backend, Console& console, const RunContext& run)
    {
        const StartupMessage show = [&console](const std::string& text) { console.Line(kPrefix + text); };
        InitializeSocketLayer();
        FillProgramFolder();
        ready_ = AllocateImageBuffers(show, run) && CreateDevice(backend, show, run);
    }
    ~StartedCore()
    {
        ReleaseImageBuffers();
        DeleteDevice();
    }
    StartedCore(const StartedCore&) = delete;
    StartedCore& operator=(const StartedCore&) = delete;

    bool Ready() const { return ready_; }

private:
    bool ready_ = false;
};

StatusReport CurrentStatus(const ConsolePanel& panel, const std::string& folder)
{
    const SharedState& s = ServiceState;
    StatusInputs inputs;
    inputs.connected = s.Connected.IsRaised();
    inputs.hwRevision = s.HwRevision.Load();
    inputs.deviceTexts = LastIdentityTexts();
    inputs.statusText = panel.Text(&PanelValues::m_StatusText);
    inputs.folder = folder;
    inputs.device = s.DeviceVersions;
    inputs.file = s.FileVersions;
    return MakeStatusReport(inputs);
}

void SetUpPanel(ConsolePanel& panel, const CliCommand& command, const std::string& folder)
{
    std::string logPath;
    if (command.kind == CommandKind::ReadLog) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(command.logFile, error);
        logPath = error ? command.logFile : absolute.string();
    }
    panel.SetTexts([&](PanelValues& v) {
        v.m_FirmwareFolder = folder;
        v.m_LogPath = logPath;
        v.m_BootloaderNs = 1;  // ticked and disabled in the window for the whole run
        v.m_AutoMode = command.autoMode ? 1 : 0;
        v.m_UpdateBootloader = command.bootloader ? 1 : 0;
        v.m_UpdatePrograms = command.program ? 1 : 0;
        v.m_UpdateFlash = command.flashModule ? 1 : 0;
    });
}

const std::optional<TesterHolder>& HeldElsewhere()
{
    static const std::optional<TesterHolder> none;
    return pdevice != nullptr && !ServiceState.Connected.IsRaised() ? pdevice->HeldBy() : none;
}

// Another program holds the tester: wait for it to let go, up to --wait,
// polling as the window's worker would. Ends early when interrupted.
void AwaitTester(const CliCommand& command, ConsolePanel& panel, Console& console)
{
    SharedState& s = ServiceState;
    if (command.waitSeconds == 0 || !HeldElsewhere()) {
        return;
    }
    console.Line(kPrefix + InUseLine(*HeldElsewhere()) + "; waiting up to " + std::to_string(command.waitSeconds) +
                 " s");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.waitSeconds);
    while (HeldElsewhere() && s.RunningFlag.IsRaised() && std::chrono::steady_clock::now() < deadline) {
        PauseWorker(panel.Run(), kCyclePause);
        s.RefreshRequest.Raise();
        PollConnection(panel);
    }
}

int RunCommand(const CliCommand& command, const CliSystem& system, Console& console, HidBackend& backend)
{
    SharedState& s = ServiceState;
    const std::string folder = ResolveFolder(command, system);
    // The window shows a mistyped or unreadable folder as "Unbekannt"
    // everywhere; a script would take "nothing to update" for success.
    if (command.kind != CommandKind::ReadLog) {
        if (const std::optional<std::string> problem = FolderProblem(folder)) {
            if (command.kind == CommandKind::Update) {
                console.Line(kPrefix + ("update refused: " + *problem));
                return kExitFailed;
            }
            console.Line(kPrefix + ("warning: " + *problem));
        }
    }
    RunContext run = system.run;
    StartedCore core(backend, console, run);
    if (!core.Ready()) {
        console.Line(std::string(kPrefix) + "start-up failed");
        return kExitFailed;
    }

    const auto testerPresent = [&backend] { return !backend.Enumerate(kTesterVendorId, kTesterProductId).empty(); };
    ConsolePanel panel(console, run,
                       {command.yes, system.stdinIsTerminal, system.waitForEnter, testerPresent,
                        system.unplugWaitLimit},
                       command.open ? system.openViewer : nullptr, static_cast<int>(command.flashModule.value_or(0)));
    SetUpPanel(panel, command, folder);
    const JobContext context{command, system, console, panel, folder};

    // The worker's start and the first turn of its cycle: everything that a
    // job decides on is read fresh. Connected is 0, so the poll's first find
    // reads the whole identity; RefreshRequest stays clear, as in the window's
    // first turn, so the polls inside a pass (while a restarting tester is
    // waited for) send no queries that the engine did not ask for.
    s.RunningFlag.Raise();
    ResetIdentity(panel);
    s.RefreshRequest.Clear();
    PollConnection(panel);
    AwaitTester(command, panel, console);
    if (HeldElsewhere() && !s.RunningFlag.IsRaised()) {
        return context.Stopped("interrupted while waiting: " + InUseLine(*HeldElsewhere()));
    }
    if (HeldElsewhere()) {
        // Nothing of ours reached the tester; its holder's work goes on.
        return context.Fail(InUseLine(*HeldElsewhere()));
    }
    ScanFirmwareFolder(panel);
    if (command.kind != CommandKind::ReadLog) {
        for (const std::string& problem : UnreadableImageFiles(folder, s.HwRevision.Load())) {
            console.Line(kPrefix + ("warning: " + problem));
        }
    }

    const bool connected = s.Connected.IsRaised();
    if (command.kind == CommandKind::Status) {
        const StatusReport report = CurrentStatus(panel, folder);
        system.out(command.json ? FormatStatusJson(report) : FormatStatusText(report));
    }
    if (!connected) {
        if (pdevice != nullptr && pdevice->PermissionDenied()) {
            // The poll may have shown its own hint already (as a message).
            console.Line(kPrefix + (panel.Messages().empty() ? std::string(kPermissionHint)
                                                             : std::string("permission denied (see above)")));
        } else {
            console.Line(std::string(kPrefix) + "no tester found (USB 0xEB03:0x0360)");
        }
        return kExitNoTester;
    }
    if (s.HwRevision.Load() == 0) {
        return context.Fail("the tester was found but does not answer");
    }
    if (!s.RunningFlag.IsRaised()) {
        return context.Stopped("interrupted");
    }
    switch (command.kind) {
    case CommandKind::Update: return RunUpdateCommand(context);
    case CommandKind::ReadLog: return RunReadLogCommand(context);
    case CommandKind::Report: return RunReportCommand(context);
    case CommandKind::Status:
    case CommandKind::Check:
    case CommandKind::History:
    case CommandKind::Help:
    case CommandKind::Version: break;
    }
    return kExitDone;
}

} // namespace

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
    return kExitFailed;
}

int JobContext::Stopped(const std::string& what) const
{
    console.Line(kPrefix + what);
    return kExitStopped;
}

void RereadTesterAfterStop(ConsolePanel& panel)
{
    ResetIdentity(panel);
    ServiceState.RefreshRequest.Raise();
    PollConnection(panel);
}

int RunCli(const std::vector<std::string>& arguments, const CliSystem& system)
{
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.command) {
        system.err(kPrefix + parsed.error + "\nTry 'tolvane-cli --help'.\n");
        return kExitUsage;
    }
    if (parsed.command->kind == CommandKind::Help) {
        system.out(kUsage);
        return kExitDone;
    }
    if (parsed.command->kind == CommandKind::Version) {
        system.out(std::string("tolvane-cli ") + kProgramVersion + "\n");
        return kExitDone;
    }
    if (parsed.command->kind == CommandKind::Check) {
        return RunCheckCommand(*parsed.command, system);  // needs no tester: no device is opened
    }
    if (parsed.command->kind == CommandKind::History) {
        return parsed.command->journal ? RunJournalHistoryCommand(*parsed.command, system)
                                       : RunHistoryCommand(*parsed.command, system);
    }
    Console console(system.err, system.stderrIsTerminal, system.escapesAllowed);
    std::unique_ptr<HidBackend> hidapi;
    HidBackend* backend = system.backend;
    if (backend == nullptr) {
        hidapi = MakeHidapiBackend();
        backend = hidapi.get();
    }
    const int status = RunCommand(*parsed.command, system, console, *backend);
    if (status != kExitStopped) {
        return status;
    }
    const int signal = system.stopSignal ? system.stopSignal() : 0;
    return kExitSignalBase + (signal != 0 ? signal : SIGINT);
}

} // namespace tolvane::cli
