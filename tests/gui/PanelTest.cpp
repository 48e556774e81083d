// The panel as the technician meets it: the template, the start state, the
// folder field and the settings file, and a session with the virtual tester.

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <chrono>
#include <functional>

#include "service/Settings.h"
#include "service/Startup.h"
#include "app/wx/DialogFont.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/FolderNote.h"
#include "app/wx/LogFileName.h"
#include "app/wx/PanelLayout.h"
#include "app/wx/TextConversion.h"
#include "common/LittleEndian.h"
#include "device/Commands.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tester/demo/DemoFolder.h"
#include "tests/gui/GuiHarness.h"
#include "tests/gui/ProductPanel.h"
#include "tests/gui/PanelPicture.h"
#include "tests/gui/WorkerHold.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TappedHid.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;
using wx::CTolvaneDlg;
namespace id = wx::id;
using tester::Identity;

const std::set<int> kIdentityTexts{id::Serial, id::Hw, id::BootloaderVersion, id::ModuleVersion, id::FlashVersion};

// The control of the template with this id, or for a control without one,
// the child with its text and kind.
const wxWindow* ChildOf(const CTolvaneDlg& dlg, const wx::ControlTemplate& t)
{
    if (t.id != id::None) {
        return dlg.FindWindow(t.id);
    }
    for (const wxWindow* child : dlg.GetChildren()) {
        const bool box = dynamic_cast<const wxStaticBox*>(child) != nullptr;
        if (box == (t.kind == wx::ControlKind::GroupBox) && wx::FromWx(child->GetLabel()) == t.text) {
            return child;
        }
    }
    return nullptr;
}

TEST_F(ProductPanel, FollowsTheTemplate)
{
    RunDialog({}, [](CTolvaneDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Varkel Service Software  v 1.31");
        // The panel, and the event list below it.
        const wxSize panel = dlg.ConvertDialogToPixels(wxSize(wx::kPanelWidthDu, wx::kPanelHeightDu));
        EXPECT_EQ(dlg.GetClientSize().GetWidth(), panel.GetWidth());
        EXPECT_GT(dlg.GetClientSize().GetHeight(), panel.GetHeight());
        EXPECT_TRUE(dlg.HasFlag(wxMINIMIZE_BOX));
        EXPECT_FALSE(dlg.HasFlag(wxMAXIMIZE_BOX));
        EXPECT_FALSE(dlg.HasFlag(wxRESIZE_BORDER));

        // Every control of the template at its place on the panel, the folder
        // note, the count of due modules and the event list.
        const wxWindowList& children = dlg.GetChildren();
        ASSERT_EQ(children.size(), wx::kControls.size() + 3);
        for (const wx::ControlTemplate& t : wx::kControls) {
            const wxWindow* child = ChildOf(dlg, t);
            ASSERT_NE(child, nullptr) << t.text;
            const wx::ControlTemplate placed = wx::Placed(t);
            EXPECT_EQ(child->GetPosition(), dlg.ConvertDialogToPixels(wxPoint(placed.x, placed.y))) << t.text;
            if (t.kind == wx::ControlKind::DropList) {
                // The closed list keeps the template's width, one row high.
                EXPECT_EQ(child->GetSize(), dlg.ConvertDialogToPixels(wxSize(t.width, wx::kDropListRowHeightDu)))
                    << "control " << t.id;
            } else if (t.kind != wx::ControlKind::CheckBox) {
                EXPECT_EQ(child->GetSize(), dlg.ConvertDialogToPixels(wxSize(placed.width, placed.height)))
                    << "control " << t.id;
            }
        }

        auto* modules = static_cast<wxChoice*>(dlg.FindWindow(id::ModuleCombo));
        auto* flash = static_cast<wxChoice*>(dlg.FindWindow(id::FlashCombo));
        ASSERT_EQ(modules->GetCount(), 16u);
        EXPECT_EQ(modules->GetString(0), "OBDII:");
        EXPECT_EQ(modules->GetString(15), "FORD:");
        EXPECT_EQ(modules->GetSelection(), 0);
        ASSERT_EQ(flash->GetCount(), 13u);
        EXPECT_EQ(flash->GetString(12), "flash.frd:");
        EXPECT_EQ(flash->GetSelection(), 0);
    });
}

TEST_F(ProductPanel, StartsWithUnknownIdentityAndDisabledButtons)
{
    RunDialog({}, [this](CTolvaneDlg& dlg) {
        // The template's placeholders never show.
        for (const wx::ControlTemplate& t : wx::kControls) {
            if (t.kind == wx::ControlKind::Static && t.id != id::None) {
                const std::string shown = Shown(dlg, t.id);
                EXPECT_TRUE(shown == "" || shown == "Unbekannt" || t.id == id::Status) << t.id << ": " << shown;
            }
        }
        EXPECT_EQ(Shown(dlg, id::Folder), wx::FromWx(wxGetCwd()));
        auto* ns = static_cast<wxCheckBox*>(dlg.FindWindow(id::BootloaderNs));
        EXPECT_TRUE(ns->GetValue());
        EXPECT_FALSE(ns->IsEnabled());

        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Serial) == "Unbekannt"; }));
        for (int control : kIdentityTexts) {
            EXPECT_EQ(Shown(dlg, control), "Unbekannt") << control;
        }
        for (int button : {id::Update, id::ReadLog, id::Report}) {
            EXPECT_FALSE(Enabled(dlg, button)) << button;
        }
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status).rfind("Nicht verbunden", 0) == 0; }));

        // A progress value above the range shows a full bar (and asserts nothing).
        dlg.PhaseMoved(ProgressRow::Flash, 250);
        dlg.PhaseMoved(ProgressRow::Log, 37);
        auto* flashBar = static_cast<wxGauge*>(dlg.FindWindow(id::FlashBar));
        auto* logBar = static_cast<wxGauge*>(dlg.FindWindow(id::LogBar));
        EXPECT_TRUE(PumpUntil([&] { return flashBar->GetValue() == 100 && logBar->GetValue() == 37; }));
        dlg.ClearUpdateProgress();
        dlg.ClearLogProgress();
    });
    // A first start writes no settings.
    EXPECT_FALSE(fs::exists(settingsFile));
}

TEST_F(ProductPanel, FolderFieldWritesTheSettingsFileOnEveryChange)
{
    RunDialog({}, [this](CTolvaneDlg& dlg) {
        auto* field = static_cast<wxTextCtrl*>(dlg.FindWindow(id::Folder));
        Click(*field);
        ASSERT_TRUE(PumpUntil([&] { return field->HasFocus(); }));
        field->SetInsertionPointEnd();
        wxUIActionSimulator input;
        for (char c : std::string("/ab")) {
            const std::string before = Shown(dlg, id::Folder);
            input.Char(c);
            ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Folder) == before + c; })) << c;
            // Written with this very keystroke, and the member follows the field.
            EXPECT_EQ(ReadSetting(settingsFile, kPathsSection, kFirmwareFolderKey), before + c);
            EXPECT_EQ(dlg.FirmwareFolder(), before + c);
        }
        // Filling the field from the members is no change of the technician's.
        fs::remove(settingsFile);
        dlg.SetText(&PanelValues::m_FirmwareFolder, "/elsewhere");
        dlg.ExchangeMembers(false);
        EXPECT_EQ(Shown(dlg, id::Folder), "/elsewhere");
        PumpFor(50ms);
        EXPECT_FALSE(fs::exists(settingsFile));
    });
}

TEST_F(ProductPanel, ReadsItsSettingsAtStart)
{
    ASSERT_TRUE(WriteSetting(settingsFile, kPathsSection, kFirmwareFolderKey, "/srv/firmware"));
    ASSERT_TRUE(WriteSetting(settingsFile, kPathsSection, kLogFileKey, "/tmp/day.log"));
    RunDialog({}, [](CTolvaneDlg& dlg) {
        EXPECT_EQ(Shown(dlg, id::Folder), "/srv/firmware");
        EXPECT_EQ(dlg.LogPath(), "/tmp/day.log");
    });
}

// Bytes of a folder name that are not UTF-8 (shown as Latin-1) come back from
// the field unchanged however often the members and the controls trade places,
// and text typed into such a name keeps its encoding.
TEST_F(ProductPanel, FolderBytesSurviveEveryTripThroughTheField)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string shownUtf8;  // what the field shows
    };
    const std::string longName(1021, 'd');
    const Case cases[] = {
        {"ASCII", "/srv/firmware", "/srv/firmware"},
        {"UTF-8", "/srv/fw-\xC3\xBC", "/srv/fw-\xC3\xBC"},
        {"Latin-1", "/srv/fw-\xE9", "/srv/fw-\xC3\xA9"},
        {"1,023 bytes", "/" + longName + "\xE9", "/" + longName + "\xC3\xA9"},
    };
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        auto* field = static_cast<wxTextCtrl*>(dlg.FindWindow(id::Folder));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            dlg.SetText(&PanelValues::m_FirmwareFolder, c.bytes);
            for (int trip = 1; trip <= 3; ++trip) {
                dlg.ExchangeMembers(false);
                EXPECT_EQ(Shown(dlg, id::Folder), c.shownUtf8) << "trip " << trip;
                dlg.ExchangeMembers(true);  // what every click on a check box does
                ASSERT_EQ(dlg.FirmwareFolder(), c.bytes) << "trip " << trip;
            }
            field->AppendText("/x");  // the technician types on
            EXPECT_EQ(dlg.FirmwareFolder(), c.bytes + "/x");
            EXPECT_EQ(ReadSetting(settingsFile, kPathsSection, kFirmwareFolderKey), c.bytes + "/x");
        }
    });
}

// "<-Suche" opens on the firmware folder when it is one, else on the home
// folder; a chosen folder becomes the firmware folder and is remembered.
TEST_F(ProductPanel, SucheOpensOnTheFirmwareFolderOrElseHome)
{
    TempFolder existing;
    const std::string home = wx::FromWx(wxGetHomeDir());
    std::vector<std::string> starts;
    std::optional<std::string> answer;
    wx::DialogSetup setup;
    setup.chooseFolder = [&](wxWindow&, const std::string& start) {
        starts.push_back(start);
        return answer;
    };
    const std::pair<std::string, std::string> cases[] = {
        {existing.Path().string(), existing.Path().string()},
        {(existing.Path() / "gone").string(), home},
        {"", home},
    };
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        auto press = [&] {
            wxCommandEvent click(wxEVT_BUTTON, id::Browse);
            click.SetEventObject(dlg.FindWindow(id::Browse));
            dlg.FindWindow(id::Browse)->ProcessWindowEvent(click);
        };
        for (const auto& [folder, start] : cases) {
            dlg.SetText(&PanelValues::m_FirmwareFolder, folder);
            press();  // cancelled
            ASSERT_FALSE(starts.empty());
            EXPECT_EQ(starts.back(), start) << folder;
        }
        EXPECT_FALSE(fs::exists(settingsFile));

        answer = existing.Path().string();
        press();
        EXPECT_EQ(Shown(dlg, id::Folder), *answer);
        EXPECT_EQ(ReadSetting(settingsFile, kPathsSection, kFirmwareFolderKey), *answer);
    });
    EXPECT_EQ(starts.size(), 4u);
}

TEST_F(TesterPanel, ShowsTheConnectedTester)
{
    RunDialog({}, [](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status) == "Verbindung hergestellt"; }));
        // The poll fills the identity in steps; wait for the last of them.
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashVersion) != "Unbekannt"; }));
        EXPECT_EQ(Shown(dlg, id::Serial), "4711");
        EXPECT_EQ(Shown(dlg, id::Hw), "6");
        EXPECT_EQ(Shown(dlg, id::BootloaderVersion), "2.50");
        EXPECT_EQ(Shown(dlg, id::ModuleVersion), "1.00");
        EXPECT_EQ(Shown(dlg, id::FlashVersion), "1.00");
        EXPECT_TRUE(Enabled(dlg, id::Update));
    });
}

// Every entry of both lists reads in full in the closed list: its text and the
// arrow fit the control in width and in height, and no two entries look alike
// there (an ellipsis makes "flash.bmw:" and "flash.bmr:" one). The picture of
// the connected panel with every entry closed below it is kept for a person.
TEST_F(TesterPanel, ListsShowEveryEntryInFull)
{
    TempFolder firmware;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoFolder(firmware.Path(), firmware.Path(), error)) << error;
    tester.SetCatalogFolder(firmware.Path().string());
    UseFirmwareFolder(firmware.Path());

    RunDialog({}, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashFile) == "1.20" && Shown(dlg, id::FlashVersion) == "1.00"; }));
        auto* modules = static_cast<wxChoice*>(dlg.FindWindow(id::ModuleCombo));
        auto* flash = static_cast<wxChoice*>(dlg.FindWindow(id::FlashCombo));
        constexpr int kGap = 6;
        const wxSize panel = dlg.GetSize();
        const wxSize cell = modules->GetSize();
        const int rows = static_cast<int>(std::max(modules->GetCount(), flash->GetCount()));
        Picture picture(std::max(panel.x, 3 * kGap + 2 * cell.x), panel.y + kGap + rows * (cell.y + kGap));
        picture.Draw(dlg, 0, 0);

        int column = 0;
        for (wxChoice* list : {modules, flash}) {
            const int selected = list->GetSelection();
            std::set<std::string> looks;
            for (unsigned i = 0; i < list->GetCount(); ++i) {
                const wxString entry = list->GetString(i);
                list->SetSelection(static_cast<int>(i));
                const wxSize text = list->GetTextExtent(entry);
                const wxSize needed = list->GetSizeFromTextSize(text.x, text.y);
                EXPECT_LE(needed.x, list->GetSize().x) << entry << ": too narrow";
                EXPECT_LE(needed.y, list->GetSize().y) << entry << ": too low";
                looks.insert(Pixels(*list));
                picture.Draw(*list, kGap + column * (cell.x + kGap), panel.y + kGap + static_cast<int>(i) * (cell.y + kGap));
            }
            EXPECT_EQ(looks.size(), list->GetCount()) << "entries that look alike in list " << list->GetId();
            list->SetSelection(selected);
            ++column;
        }
        EXPECT_TRUE(picture.Save(ArtifactPath("panel-lists.png")));
    });
}

// The history's entry for an image file of the folder.
HistoryFile SentFile(const char* target, const fs::path& file, const Bytes& bytes)
{
    return {target, file.string(), bytes.size(), LittleEndianWord(bytes, bytes.size() - 4), ""};
}

TEST_F(TesterPanel, AutoModeBringsAnOutOfDateFlashModuleUpToDate)
{
    TempFolder firmware;
    const Bytes image = FlashImage(PatternPayload(600, 3), 150);
    const fs::path file = firmware.Write("demo.fls", image);
    tester.SetCatalogFolder(firmware.Path().string());
    UseFirmwareFolder(firmware.Path());

    RunDialog({}, [](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);

        std::set<std::string> progressTexts;
        EXPECT_TRUE(PumpUntil([&] {
            progressTexts.insert(Shown(dlg, id::FlashProgressText));
            return progressTexts.count("Fertig") == 1;
        }));
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashVersion) == "1.50"; }));
    });
    EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 1u);
    EXPECT_EQ(tester.identity().flashModules[0], 150u);
    EXPECT_TRUE(messages.empty()) << messages.front();

    // One pass started a phase: one record, with the file sent and the versions.
    const std::vector<HistoryRecord> kept = HistoryKept();
    ASSERT_EQ(kept.size(), 1u);
    const HistoryRecord& update = kept[0];
    EXPECT_EQ(update.program, HistoryProgram::Window);
    EXPECT_EQ(update.job, HistoryJob::Update);
    EXPECT_EQ(update.serial, 4711);
    EXPECT_EQ(update.hwRevision, 6u);
    EXPECT_EQ(update.before.bootloader, 250u);
    EXPECT_EQ(update.before.flash[0], 100u);
    EXPECT_EQ(update.after.flash[0], 150u);
    EXPECT_EQ(update.files, std::vector<HistoryFile>{SentFile("flash.fls", file, image)});
    EXPECT_EQ(update.completed, std::vector<std::string>{"flash.fls"});
    EXPECT_EQ(update.outcome, "done");
    EXPECT_EQ(update.step, "");
}

TEST_F(TesterPanel, AFailedUpdateLeavesItsRecord)
{
    TempFolder firmware;
    const Bytes image = FlashImage(PatternPayload(600, 3), 150);
    const fs::path file = firmware.Write("demo.fls", image);
    tester.SetCatalogFolder(firmware.Path().string());
    tester.InjectFault(command::FlashData, 2, tester::Fault::Unplug);  // gone mid-transfer
    UseFirmwareFolder(firmware.Path());

    RunDialog({}, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        EXPECT_TRUE(PumpUntil([&] { return !HistoryKept().empty(); }));
    });
    const std::vector<HistoryRecord> kept = HistoryKept();
    ASSERT_EQ(kept.size(), 1u);
    const HistoryRecord& update = kept[0];
    EXPECT_EQ(update.program, HistoryProgram::Window);
    EXPECT_EQ(update.serial, 4711);
    EXPECT_EQ(update.before.flash[0], 100u);
    EXPECT_EQ(update.files, std::vector<HistoryFile>{SentFile("flash.fls", file, image)});
    EXPECT_TRUE(update.completed.empty());
    EXPECT_EQ(update.outcome, "failed");
    EXPECT_EQ(update.step, "FlashData for flash.fls");
    EXPECT_EQ(update.reason, "the tester left");
    EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 0u);
}

TEST_F(TesterPanel, LesenLogSavesTheTesterLogIntoTheChosenFile)
{
    TempFolder logs;
    tester.SetLog(demo::DemoTesterLog());
    const std::string previous = (logs.Path() / "old.log").string();
    ASSERT_TRUE(WriteSetting(settingsFile, kPathsSection, kLogFileKey, previous));
    const fs::path expected = logs.Path() / "day.log";
    std::vector<std::string> initialPaths;
    std::vector<std::optional<std::string>> answers{std::nullopt, (logs.Path() / "day").string()};
    wx::DialogSetup setup;
    setup.chooseLogFile = [&](wxWindow&, const std::string& initial) {
        initialPaths.push_back(initial);
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };

    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        // The buttons are enabled until the worker's first step; wait for the tester.
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status) == "Verbindung hergestellt"; }));
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::ReadLog); }));
        // Cancelled: nothing changes, nothing is asked of the worker.
        Click(*dlg.FindWindow(id::ReadLog));
        ASSERT_TRUE(PumpUntil([&] { return initialPaths.size() == 1; }));
        EXPECT_EQ(dlg.LogPath(), previous);
        EXPECT_FALSE(service.requests.log.IsRaised());

        // Confirmed without an extension: ".log", remembered, and downloaded.
        Click(*dlg.FindWindow(id::ReadLog));
        ASSERT_TRUE(PumpUntil([&] { return initialPaths.size() == 2; }));
        EXPECT_EQ(dlg.LogPath(), expected.string());
        EXPECT_EQ(ReadSetting(settingsFile, kPathsSection, kLogFileKey), expected.string());
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::LogProgressText) == "Fertig"; }));
    });
    EXPECT_EQ(initialPaths, (std::vector<std::string>{previous, previous}));
    ASSERT_TRUE(fs::exists(expected));
    EXPECT_GT(fs::file_size(expected), demo::DemoTesterLog().size());
    EXPECT_EQ(tester.LogClears(), 1u);
    EXPECT_TRUE(messages.empty()) << messages.front();

    // The cancelled choice asked for nothing: one record, of the download.
    const std::vector<HistoryRecord> kept = HistoryKept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].program, HistoryProgram::Window);
    EXPECT_EQ(kept[0].job, HistoryJob::LogDownload);
    EXPECT_EQ(kept[0].serial, 4711);
    EXPECT_EQ(kept[0].logFile, expected.string());
    EXPECT_EQ(kept[0].logBytes, demo::DemoTesterLog().size());
    EXPECT_EQ(kept[0].outcome, "done");
}

// The demo's day: the sample folder brings every row up to date, and the
// report is built from the tester's log and handed to the viewer. Midway
// through the first flash module the worker is held for a picture of the
// update in progress.
TEST_F(TesterPanel, DemoFolderUpdatesEveryRowAndReports)
{
    TempFolder firmware;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoFolder(firmware.Path(), firmware.Path(), error)) << error;
    tester.SetCatalogFolder(firmware.Path().string());
    tester.SetLog(demo::DemoTesterLog());
    UseFirmwareFolder(firmware.Path());
    std::vector<std::string> opened;
    wx::DialogSetup setup;
    setup.openViewer = [&](const std::string& path) { opened.push_back(path); };

    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::BootloaderFile) == "2.60"; }));
        // Show the last flash module, the last one the update pass reaches.
        auto* flash = static_cast<wxChoice*>(dlg.FindWindow(id::FlashCombo));
        flash->SetSelection(12);
        wxCommandEvent selected(wxEVT_CHOICE, id::FlashCombo);
        selected.SetInt(12);
        flash->ProcessWindowEvent(selected);

        constexpr std::uint8_t kPictureProgress = 40;
        hold.HoldWhen([&dlg] { return dlg.Progress(ProgressRow::Flash) >= kPictureProgress; });
        Click(*dlg.FindWindow(id::AutoMode));
        auto* flashBar = static_cast<wxGauge*>(dlg.FindWindow(id::FlashBar));
        EXPECT_TRUE(PumpUntil(
            [&] {
                const std::string percent = Shown(dlg, id::FlashProgressText);
                return hold.Holding() && flashBar->GetValue() >= kPictureProgress && !percent.empty() &&
                       percent.back() == '%';
            },
            60s));
        Picture inProgress(dlg.GetSize().x, dlg.GetSize().y);
        inProgress.Draw(dlg, 0, 0);
        EXPECT_TRUE(inProgress.Save(ArtifactPath("update-in-progress.png")));
        hold.Release();

        EXPECT_TRUE(PumpUntil(
            [&] {
                return Shown(dlg, id::BootloaderVersion) == "2.60" && Shown(dlg, id::ModuleVersion) == "1.31" &&
                       Shown(dlg, id::FlashVersion) == "1.20" && flash->GetSelection() == 12;
            },
            60s));

        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::Report); }));
        Click(*dlg.FindWindow(id::Report));
        EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    });
    const Identity& updated = tester.identity();
    EXPECT_EQ(updated.bootloaderVersion, demo::kDemoBootloaderVersion);
    EXPECT_EQ(updated.programModules, std::vector<std::uint32_t>(16, demo::kDemoProgramVersion));
    EXPECT_EQ(updated.flashModules, std::vector<std::uint32_t>(13, demo::kDemoFlashVersion));

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]).filename(), "Druckbericht00.txt");
    std::ifstream report(opened[0], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(report), {}};
    EXPECT_NE(text.find("Fehlerspeicher gelesen: 3 Eintraege\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Motorsteuergeraet gestoert"), std::string::npos) << text;
    EXPECT_EQ(tester.LogClears(), 1u);

    // The update, every image of the folder sent in full, then the report.
    const std::vector<HistoryRecord> kept = HistoryKept();
    ASSERT_EQ(kept.size(), 2u);
    const HistoryRecord& update = kept[0];
    EXPECT_EQ(update.job, HistoryJob::Update);
    EXPECT_EQ(update.outcome, "done");
    EXPECT_EQ(update.before.bootloader, 250u);
    EXPECT_EQ(update.after.bootloader, demo::kDemoBootloaderVersion);
    EXPECT_EQ(update.after.modules[15], demo::kDemoProgramVersion);
    EXPECT_EQ(update.after.flash[12], demo::kDemoFlashVersion);
    ASSERT_EQ(update.files.size(), kImageSlotCount);
    for (const HistoryFile& sent : update.files) {
        const std::string text = TempFolder::ReadFile(sent.name);
        const Bytes bytes(text.begin(), text.end());
        ASSERT_GE(bytes.size(), 4u) << sent.name;
        EXPECT_EQ(sent, SentFile(sent.target.c_str(), sent.name, bytes));
        EXPECT_EQ(fs::path(sent.name).parent_path(), firmware.Path());
    }
    EXPECT_EQ(update.completed.size(), kImageSlotCount);
    EXPECT_EQ(kept[1].job, HistoryJob::Report);
    EXPECT_EQ(kept[1].reportPath, opened[0]);
    EXPECT_EQ(kept[1].outcome, "done");
}

} // namespace
} // namespace tolvane::testing

namespace tolvane::testing {
namespace {

TEST(LogFileName, GetsTheLogExtensionOnlyWhenItHasNone)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/day", "/tmp/day.log"},
        {"/tmp/day.log", "/tmp/day.log"},
        {"/tmp/day.txt", "/tmp/day.txt"},
        {"/tmp/dir.d/day", "/tmp/dir.d/day.log"},
    };
    for (const auto& [chosen, expected] : cases) {
        EXPECT_EQ(wx::WithLogExtension(chosen), expected) << chosen;
    }
}

} // namespace
} // namespace tolvane::testing

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;
namespace id = wx::id;
using wx::CTolvaneDlg;

// The keyboard visits the controls top to bottom, left to right, skipping
// those that are disabled; read from the window by moving on as Tab does.
TEST_F(ProductPanel, TabFollowsTheVisualOrder)
{
    RunDialog({}, [](CTolvaneDlg& dlg) {
        PumpFor(200ms);  // the order is handed to the toolkit when the window is idle
        std::vector<int> chain;
        GList* widgets = nullptr;
        GtkWidget* client = dlg.GetHandle();
        for (wxWindow* child : dlg.GetChildren()) {
            if (GtkWidget* parent = gtk_widget_get_parent(child->GetHandle())) {
                client = parent;
                break;
            }
        }
        // The chain wx hands to GTK (deprecated in GTK, but what Tab follows there).
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const gboolean set = gtk_container_get_focus_chain(GTK_CONTAINER(client), &widgets);
        G_GNUC_END_IGNORE_DEPRECATIONS
        ASSERT_TRUE(set) << "no focus chain was set";
        for (GList* w = widgets; w != nullptr; w = w->next) {
            for (wxWindow* child : dlg.GetChildren()) {
                if (child->GetHandle() == w->data) {
                    chain.push_back(child->GetId());
                }
            }
        }
        g_list_free(widgets);
        EXPECT_EQ(chain, std::vector<int>(wx::kTabOrder.begin(), wx::kTabOrder.end()));
    });
}

// Mnemonics on the buttons and check boxes with text, tooltips where a text
// does not say enough, the folder field's tooltip its whole path.
TEST_F(ProductPanel, MnemonicsAndTooltips)
{
    const std::string longFolder = "/srv/" + std::string(200, 'f') + "/end-of-the-path";
    UseFirmwareFolder(longFolder);
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        const std::pair<int, const char*> mnemonics[] = {
            {id::AutoMode, "&Auto mode"}, {id::Update, "&Update:"},  {id::CurrentFolder, "&Verlauf->"},
            {id::Browse, "<-&Suche"},     {id::ReadLog, "&Lesen Log"}, {id::Report, "&Druckbericht"},
        };
        for (const auto& [control, label] : mnemonics) {
            EXPECT_EQ(wx::FromWx(dlg.FindWindow(control)->GetLabel()), label);
        }
        for (const int control : {id::Update, id::CurrentFolder, id::Browse, id::UpdateBootloader,
                                  id::UpdatePrograms, id::UpdateFlash}) {
            EXPECT_FALSE(dlg.FindWindow(control)->GetToolTipText().empty()) << control;
        }
        EXPECT_EQ(wx::FromWx(dlg.FindWindow(id::Folder)->GetToolTipText()), longFolder);
    });
}

// A folder chosen with "<-Suche" keeps its bytes, in the field as in the
// settings file, also when its name is not UTF-8: the chooser hands over the
// file system's bytes. The chooser opens on the firmware folder.
TEST_F(ProductPanel, SucheKeepsTheFolderBytes)
{
    TempFolder parent;
    const fs::path start = parent.Path() / "start";
    const fs::path chosen = parent.Path() / "fw-\xE9t\xE9";  // Latin-1, not UTF-8
    fs::create_directories(start);
    fs::create_directories(chosen);
    UseFirmwareFolder(start);
    std::string openedOn;
    wx::DialogSetup setup;
    // The technician's part, on the real chooser: it loads folders in the
    // background, so each step waits for the chooser to show it.
    setup.runFolderChooser = [&](GtkDialog& dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(&dialog);
        const auto waitFor = [](const std::function<std::string()>& now, const std::string& wanted) {
            const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
            std::string seen = now();
            while (seen != wanted && std::chrono::steady_clock::now() < deadline) {
                gtk_main_iteration_do(FALSE);
                wxMilliSleep(2);
                seen = now();
            }
            return seen;
        };
        const auto taken = [](gchar* name) {
            std::string text = name ? name : "";
            g_free(name);
            return text;
        };
        openedOn = waitFor([&] { return taken(gtk_file_chooser_get_current_folder(chooser)); }, start.string());
        gtk_file_chooser_select_filename(chooser, chosen.c_str());
        waitFor([&] { return taken(gtk_file_chooser_get_filename(chooser)); }, chosen.string());
        return static_cast<int>(GTK_RESPONSE_ACCEPT);
    };
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        wxCommandEvent click(wxEVT_BUTTON, id::Browse);
        click.SetEventObject(dlg.FindWindow(id::Browse));
        dlg.FindWindow(id::Browse)->ProcessWindowEvent(click);
        EXPECT_EQ(dlg.FirmwareFolder(), chosen.string());
        EXPECT_EQ(Shown(dlg, id::Folder), (parent.Path() / "fw-\xC3\xA9t\xC3\xA9").string());
        dlg.ExchangeMembers(true);  // what every click on a check box does
        EXPECT_EQ(dlg.FirmwareFolder(), chosen.string());
    });
    EXPECT_EQ(openedOn, start.string());
    EXPECT_EQ(ReadSetting(settingsFile, kPathsSection, kFirmwareFolderKey), chosen.string());
}

// Below the folder field: a folder that is missing, not a folder, or holds
// no image file says so; one with an image file says nothing.
TEST_F(ProductPanel, FolderNoteSaysWhatIsWrongWithTheFolder)
{
    TempFolder parent;
    const fs::path empty = parent.Path() / "empty";
    fs::create_directories(empty);
    const fs::path notAFolder = parent.Write("plain", "x");
    const fs::path firmware = parent.Path() / "firmware";
    fs::create_directories(firmware);
    TempFolder::WriteFile((firmware / "a.bmw").string(), "x");
    const std::pair<fs::path, std::string> cases[] = {
        {parent.Path() / "gone", "Ordner nicht gefunden"},
        {notAFolder, "Ordner nicht lesbar: Not a directory"},
        {empty, "keine Firmware-Dateien"},
        {firmware, ""},
    };
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        auto* field = static_cast<wxTextCtrl*>(dlg.FindWindow(id::Folder));
        for (const auto& [folder, note] : cases) {
            field->SetValue(wx::ToWx(folder.string()));  // as typed
            EXPECT_EQ(Shown(dlg, id::FolderNote), note) << folder;
        }
    });
}

TEST(FolderNote, SaysWhoSignedTheFolderAndNamesEachRefusedImage)
{
    TempFolder firmware;
    firmware.Write("a.bmw", "x");
    using Refused = FolderSignatureNote::Refused;
    struct Case {
        FolderSignatureNote signatures;
        const char* note;
    };
    const Case cases[] = {
        {{}, ""},
        {{true, true, "", {"CN=Vendor,O=V"}, {}}, "signiert von CN=Vendor,O=V"},
        {{true, true, "", {"CN=Vendor"}, {Refused{"a\x1b.bmw", SignatureVerdict::Changed}}},
         "signiert von CN=Vendor; abgelehnt: a\\x1b.bmw (verändert)"},
        {{true, false, "", {}, {Refused{"a.bmw", SignatureVerdict::Unsigned}}},
         "Signaturen verlangt, kein firmware.jcat; abgelehnt: a.bmw (nicht signiert)"},
        {{true, true, "it is a FIFO, not a regular file", {}, {Refused{"a.bmw", SignatureVerdict::CatalogueUnreadable}}},
         "firmware.jcat nicht lesbar: it is a FIFO, not a regular file; abgelehnt: a.bmw (Katalog nicht lesbar)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wx::FolderNoteText(firmware.Path().string(), c.signatures), c.note);
    }
}

} // namespace
} // namespace tolvane::testing
