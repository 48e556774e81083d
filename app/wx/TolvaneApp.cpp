// CTolvaneApp: the program. Its start-up does the whole run: it builds the main
// dialog, reserves the image buffers and the device object, runs the dialog
// modally (the dialog starts and stops the worker), then releases everything
// and ends. The program takes no command-line arguments besides -h/--help and
// -V/--version, which main answers before any window exists (so they need no
// display); anything else is refused with a usage line and exit status 2,
// before a window opens.
//
// Main (window) thread only.

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/ProgramFolder.h"
#include "app/ServiceState.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "app/wx/SingleWindow.h"
#include "app/wx/TextConversion.h"
#include "app/wx/TolvaneDlg.h"
#include "common/ProgramVersion.h"
#include "device/HidBackend.h"

namespace tolvane::wx {

class CTolvaneApp : public wxApp {
public:
    // The whole run. The base's OnInit is not called: it would parse the
    // command line, and the program takes no arguments.
    bool OnInit() override;
    // The run is over when OnInit returns; no message loop of our own follows.
    int OnRun() override { return exitCode_; }

private:
    int exitCode_ = 0;
};

constexpr int kFirstDidNotAnswer = 1;

bool CTolvaneApp::OnInit()
{
    // A message box for start-up failures, before the dialog is shown: no
    // caption of its own, so it carries the application's name.
    const StartupMessage show = [this](const std::string& text) {
        wxMessageDialog box(nullptr, ToWx(text), GetAppName(), wxOK);
        box.ShowModal();
    };

    // A second window would poll the same tester: the first comes to the
    // front instead, and this one ends before anything is set up.
    SingleWindow single;
    if (single.AnotherRuns()) {
        if (single.NudgeFirst()) {
            std::fputs("tolvane: a tolvane window is already open in this session; brought it to the front\n", stderr);
        } else {
            std::fputs("tolvane: a tolvane window is already open in this session (it did not answer)\n", stderr);
            exitCode_ = kFirstDidNotAnswer;
        }
        return true;
    }

    InitializeSocketLayer();  // nothing to do here; never fails

    DialogSetup setup;
    setup.settingsFile = SettingsPath();
    RunContext run;  // the product's pauses, limits, clock and folders
    {
        // The backend outlives the session on it, the session the dialog.
        const std::unique_ptr<HidBackend> backend = MakeHidapiBackend();
        ServiceRun service;
        setup.service = &service;
        CTolvaneDlg dlg(nullptr, run, setup);
        SetTopWindow(&dlg);
        single.ServeNudges([&dlg] {
            dlg.Iconize(false);
            dlg.Raise();
        });
        if (AllocateImageBuffers(service.images, show, run) &&
            (service.session = CreateSession(*backend, show, run, ServiceState.RunningFlag))) {
            dlg.RunModal();
        }
        single.StopServing();
        SetTopWindow(nullptr);
        ReleaseImageBuffers(service.images);
    }
    return true;
}

} // namespace tolvane::wx

wxIMPLEMENT_APP_NO_MAIN(tolvane::wx::CTolvaneApp);

namespace {

constexpr const char* kUsage =
    "Usage: tolvane [-h | --help | -V | --version]\n"
    "Opens the service window for the USB diagnostic tester (0xEB03:0x0360): the\n"
    "tester's identity and firmware versions beside those of the image files in the\n"
    "firmware folder, firmware updates, the service log download (\"Lesen Log\") and\n"
    "the service report (\"Druckbericht\"). Needs a display; tolvane-cli runs the\n"
    "same jobs from a terminal.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n";

constexpr int kUsageError = 2;

} // namespace

int main(int argc, char** argv)
{
    const std::string_view option = argc == 2 ? argv[1] : "";
    if (option == "--help" || option == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (option == "--version" || option == "-V") {
        std::printf("tolvane %s\n", tolvane::kProgramVersion);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "tolvane: %s '%s'\nUsage: tolvane [-h | --help | -V | --version]\n",
                     argv[1][0] == '-' ? "unknown option" : "unexpected argument", argv[1]);
        return kUsageError;
    }
    // The panel draws nothing with OpenGL; without this GTK loads the GL driver
    // (with a software renderer, tens of MB) just to look at visuals. A value
    // set by the user is kept.
    setenv("GDK_GL", "disable", 0);
    return wxEntry(argc, argv);
}
