#include "tests/gui/GuiHarness.h"

#include <wx/app.h>
#include <wx/control.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

#include "history/HistoryFile.h"
#include "service/JournalSwitch.h"
#include "service/Settings.h"
#include "app/wx/TextConversion.h"
#include "common/XdgFolders.h"
#include "common/Pacing.h"

namespace tolvane::testing {

namespace {

// The worker's pauses are cut to a little more than one timer tick, so a text
// the worker shows during a pause ("Fertig") still reaches the controls.
constexpr auto kLongestTestPause = 150ms;

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// wx itself is started once for the program, only when tests run (listing
// them needs no display).
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // No session bus under the test's X server: keep GTK's settings in memory
        // and the accessibility bridge off.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        // wxEntryStart uses an application object that is already set, so this must come first;
        // wxEntryCleanup deletes it.
        wxApp::SetInstance(new TestApp);
        static char name[] = "tolvane_gui_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxTheApp->SetAppName("tolvane");
        // A failed wx assertion becomes a test failure instead of a message box that nobody would
        // answer.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg) {
            ADD_FAILURE() << "wx assertion " << cond << " in " << func << " at " << file << ":" << line << ": "
                          << msg;
        });
    }
    void TearDown() override
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

} // namespace

// The condition is tested before the clock, so one that already holds returns true without
// handling an event, even with a limit of zero.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // With true, a call made while wx is already yielding returns quietly instead of
        // asserting.
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

std::string Shown(wx::CTolvaneDlg& dlg, int controlId)
{
    wxWindow* control = dlg.FindWindow(controlId);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        return wx::FromWx(edit->GetValue());
    }
    // A label broken into lines at blanks reads as one line.
    wxString label = static_cast<wxControl*>(control)->GetLabelText();
    label.Replace("\n", " ");
    return wx::FromWx(label);
}

std::string Tooltip(wx::CTolvaneDlg& dlg, int controlId)
{
    return wx::FromWx(dlg.FindWindow(controlId)->GetToolTipText());
}

bool Enabled(wx::CTolvaneDlg& dlg, int controlId) { return dlg.FindWindow(controlId)->IsEnabled(); }

void GuiTest::SetUp()
{
    service.session = std::make_unique<TesterSession>(emptyBus_, run.replyLimits, keepRunning);
    run.pacer = [](Milliseconds pause) { wxMilliSleep(std::min(pause, Milliseconds(kLongestTestPause)).count()); };
    folder_ = std::filesystem::temp_directory_path() /
              ("tolvane_gui_" + std::to_string(wxGetProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    settingsFile = folder_ / "config" / kProgramFolderName / kSettingsFileName;
    // The window's jobs find the history folder in the environment.
    setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    setenv(kJournalVariable, "0", 1);  // and never the machine's journal
}

std::vector<HistoryRecord> GuiTest::HistoryKept() const
{
    std::vector<HistoryRecord> records;
    const HistoryLines history = ReadHistoryLines(folder_ / "state" / kProgramFolderName);
    EXPECT_TRUE(history.notes.empty()) << history.notes.front();
    for (const std::string& line : history.lines) {
        const std::optional<HistoryRecord> record = DecodeHistoryRecord(line);
        // A line that cannot be decoded fails the test and is left out, so the result may be
        // shorter than the file.
        EXPECT_TRUE(record) << line;
        if (record) {
            records.push_back(*record);
        }
    }
    return records;
}

void GuiTest::TearDown()
{
    // emptyBus_ is declared after service and so destroyed before it; the session must go here,
    // while its bus still exists.
    service.session.reset();
    unsetenv("XDG_STATE_HOME");
    unsetenv(kJournalVariable);
    std::filesystem::remove_all(folder_);
}

void GuiTest::RunDialog(wx::DialogSetup setup, const std::function<void(wx::CTolvaneDlg&)>& script)
{
    setup.settingsFile = settingsFile;
    if (setup.service == nullptr) {
        setup.service = &service;
    }
    if (!setup.messageBox && !realBoxes) {
        setup.messageBox = [this](wxWindow&, const std::string& text, const std::string&) {
            messages.push_back(text);
        };
    }
    if (!setup.askToStop && !realBoxes) {
        setup.askToStop = [this](wxWindow&, const std::string& text, const std::string&) {
            questions.push_back(text);
            return stopAnswer;
        };
    }
    if (setup.viewerProgram == wx::kViewerProgram) {
        setup.viewerProgram = "true";  // a viewer that starts and ends at once, showing nothing
    }
    wx::CTolvaneDlg dlg(nullptr, run, std::move(setup));
    // Runs only once RunModal handles events. The captured references stay valid because RunModal
    // does not return before the dialog ends.
    dlg.CallAfter([this, &dlg, &script] {
        script(dlg);
        // A script may have closed the dialog itself; then there is nothing left to close.
        if (dlg.IsModal()) {
            stopAnswer = true;  // the test is over: a transfer under way is stopped
            dlg.Close();
            EXPECT_TRUE(PumpUntil([&] { return !dlg.IsModal(); })) << "the dialog did not close";
        }
    });
    dlg.RunModal();
}

} // namespace tolvane::testing

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tolvane::testing::WxEnvironment);
    return RUN_ALL_TESTS();
}
