// CTolvaneApp: the program. Its start-up does the whole run: it builds the main
// dialog, reserves the image buffers and the device object, runs the dialog
// modally (the dialog starts and stops the worker), then releases everything
// and ends. The program takes -h/--help and -V/--version, which main answers
// before any window exists (so they need no display), and --tester SELECTOR,
// the one tester the window serves; anything else is refused with a usage
// line and exit status 2, before a window opens.
//
// Main (window) thread only.

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service/MessageCatalogues.h"
#include "service/ProgramFolder.h"
#include "service/Settings.h"
#include "service/Startup.h"
#include "app/WindowArguments.h"
#include "app/wx/BenchWindow.h"
#include "app/wx/SingleWindow.h"
#include "app/wx/TextConversion.h"
#include "app/wx/TolvaneDlg.h"
#include "app/wx/WindowPlace.h"
#include "app/wx/WindowTranslations.h"
#include "common/EscapedText.h"
#include "common/ProgramVersion.h"
#include "common/Translatable.h"
#include "common/WriteSignals.h"
#include "device/HidBackend.h"
#include "status/TesterListing.h"

namespace tolvane::wx {

class CTolvaneApp : public wxApp {
public:
    // The whole run. The base's OnInit is not called: it would parse the
    // command line, and the program takes no arguments.
    bool OnInit() override;
    // The run is over when OnInit returns; no message loop of our own follows.
    int OnRun() override { return exitCode_; }

private:
    // tolvane --bench: the bench window until it is closed.
    void RunBench();

    int exitCode_ = 0;
};

constexpr int kFirstDidNotAnswer = 1;

// The arguments main took, before wxWidgets built the application object.
WindowArguments g_arguments;

// How the second tolvane names the window it found: the plain one, or the
// one of its tester.
std::string OpenWindowText(const std::optional<TesterSelector>& tester)
{
    return tester ? FillIn(tolvane::Tr("a tolvane window for tester {1} is already open in this session"),
                           {EscapedText(tester->Text())})
                  : std::string(tolvane::Tr("a tolvane window is already open in this session"));
}

bool CTolvaneApp::OnInit()
{
    // The toolkit has set the locale from the environment by now.
    UseWindowTranslations(CatalogueFolder(OwnProgramFolder(), std::getenv(kCatalogueFolderVariable)),
                          MessageLanguages(setlocale(LC_MESSAGES, nullptr), std::getenv("LANGUAGE")));

    // A message box for start-up failures, before the dialog is shown: no
    // caption of its own, so it carries the application's name.
    const StartupMessage show = [this](const std::string& text) {
        wxMessageDialog box(nullptr, ToWx(text), GetAppName(), wxOK);
        box.ShowModal();
    };
    if (g_arguments.ask == WindowArguments::Ask::Bench) {
        RunBench();
        return true;
    }

    // A second window for the same tester would poll it too: the first comes
    // to the front instead, and this one ends before anything is set up. A
    // second plain one opens all the same while a tester on the bench is free
    // (the technician wants a window for it); with none free it is the same
    // tester as the first one's, as on a bench of one.
    const std::optional<TesterSelector>& tester = g_arguments.tester;
    SingleWindow single(tester);
    // The backend outlives the session on it, the session the dialog.
    const std::unique_ptr<HidBackend> backend = MakeHidapiBackend();
    if (single.AnotherRuns() && (tester || CountFreeTesters(*backend) == 0)) {
        if (single.NudgeFirst()) {
            std::fputs(("tolvane: " + FillIn(tolvane::Tr("{1}; brought it to the front"), {OpenWindowText(tester)}) +
                        "\n").c_str(),
                       stderr);
        } else {
            std::fputs(("tolvane: " + FillIn(tolvane::Tr("{1} (it did not answer)"), {OpenWindowText(tester)}) + "\n")
                           .c_str(),
                       stderr);
            exitCode_ = kFirstDidNotAnswer;
        }
        return true;
    }

    DialogSetup setup;
    setup.settingsFile = SettingsPath();
    RunContext run;  // the product's pauses, limits, clock and folders
    const char* trust = std::getenv(kTrustFolderVariable);
    run.signatures = SignaturePolicyFrom(false, setup.settingsFile, kSystemSettingsFile, trust != nullptr ? trust : "");
    {
        SharedByte keepRunning;  // the window's run's; the close handshake drops it
        ServiceRun service(keepRunning);
        service.tester = tester;
        setup.service = &service;
        CTolvaneDlg dlg(nullptr, run, setup);
        const std::optional<WindowSlot> place = PlaceBesideOtherWindows(dlg);
        SetTopWindow(&dlg);
        single.ServeNudges([&dlg] {
            dlg.Iconize(false);
            dlg.Raise();
        });
        if (StartRun(service, *backend, show, run)) {
            dlg.RunModal();
        }
        single.StopServing();
        SetTopWindow(nullptr);
    }  // the dialog, then the run and what it reserved
    return true;
}

void CTolvaneApp::RunBench()
{
    const std::unique_ptr<HidBackend> backend = MakeHidapiBackend();
    RunContext run;
    BenchSetup setup;
    setup.backend = backend.get();
    setup.settingsFile = SettingsPath();
    const char* trust = std::getenv(kTrustFolderVariable);
    run.signatures = SignaturePolicyFrom(false, setup.settingsFile, kSystemSettingsFile, trust != nullptr ? trust : "");
    // A row's panel is this program, started again for that tester.
    setup.panelProgram = OwnProgramFolder() + "tolvane";
    BenchWindow bench(nullptr, run, setup);
    // A slot of its own, so a row's panel opens beside the bench, not on it.
    const std::optional<WindowSlot> place = PlaceBesideOtherWindows(bench);
    SetTopWindow(&bench);
    bench.RunModal();
    SetTopWindow(nullptr);
}

} // namespace tolvane::wx

wxIMPLEMENT_APP_NO_MAIN(tolvane::wx::CTolvaneApp);

namespace {

constexpr const char* kUsageLine =
    N_("Usage: tolvane [-h | --help | -V | --version] [--tester SELECTOR | --bench]\n");

constexpr const char* kHelp = N_(
    "Opens the service window for the USB diagnostic tester (0xEB03:0x0360): the\n"
    "tester's identity and firmware versions beside those of the image files in the\n"
    "firmware folder, firmware updates, the service log download (\"Lesen Log\") and\n"
    "the service report (\"Druckbericht\"). Needs a display; tolvane-cli runs the\n"
    "same jobs from a terminal.\n"
    "\n"
    "One window per tester: the caption names the serial number of the tester the\n"
    "window holds. Without --tester the window takes the first tester that no other\n"
    "program holds; a second tolvane brings the first window to the front, or opens\n"
    "a window of its own while another tester on the bench is free.\n"
    "\n"
    "Options:\n"
    "  --tester SELECTOR  serve only this tester: a serial number as tolvane-cli list\n"
    "                     shows it, @PORT (a USB port path such as @1-2) or a hidraw\n"
    "                     node path. While no such tester is attached the window\n"
    "                     shows \"Nicht verbunden\" and its caption the tester it waits\n"
    "                     for. A second tolvane with the same selector brings that\n"
    "                     window to the front\n"
    "  --bench            the bench: a row per attached tester with its state, what\n"
    "                     is due and the progress of its pass; \"Alle aktualisieren\"\n"
    "                     updates every tester at once, \"Automatisch\" each tester\n"
    "                     as it is plugged in; a row opens that tester's own window\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n");

constexpr int kUsageError = 2;

} // namespace

int main(int argc, char** argv)
{
    tolvane::HoldClosedStandardStreams();
    tolvane::IgnoreWriteSignals();
    if (const tolvane::CatalogueUse catalogues = tolvane::UseMessageCatalogues(); !catalogues.skipped.empty()) {
        std::fprintf(stderr, "tolvane: %s\n", catalogues.skipped.c_str());
    }
    const auto parsed = tolvane::ParseWindowArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (const auto* refusal = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tolvane: %s\n%s", refusal->c_str(), tolvane::Tr(kUsageLine));
        return kUsageError;
    }
    const auto& arguments = std::get<tolvane::WindowArguments>(parsed);
    switch (arguments.ask) {
    case tolvane::WindowArguments::Ask::Help:
        std::fputs(tolvane::Tr(kUsageLine), stdout);
        std::fputs(tolvane::Tr(kHelp), stdout);
        return 0;
    case tolvane::WindowArguments::Ask::Version:
        std::printf("tolvane %s\n", tolvane::kProgramVersion);
        return 0;
    case tolvane::WindowArguments::Ask::Window:
    case tolvane::WindowArguments::Ask::Bench: break;
    }
    tolvane::wx::g_arguments = arguments;
    // The panel draws nothing with OpenGL; without this GTK loads the GL driver
    // (with a software renderer, tens of MB) just to look at visuals. A value
    // set by the user is kept.
    setenv("GDK_GL", "disable", 0);
    return wxEntry(argc, argv);
}
