// The panel's small items: the hint at a missing udev rule names the package
// that brings it and the status line keeps pointing at it once the box is
// closed; a log file that could not be written is not remembered; the row
// boxes carry names for a screen reader.

#include <filesystem>
#include <string>

#include "app/wx/AccessibleName.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/TextConversion.h"
#include "service/Settings.h"
#include "status/PermissionHint.h"
#include "tester/demo/DemoFolder.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;
namespace id = wx::id;
using wx::CTolvaneDlg;

TEST_F(ProductPanel, PermissionHintNamesThePackageAndStaysPointedAt)
{
    EXPECT_NE(PermissionHintText().find("das Paket tolvane-cli"), std::string::npos);
    hid.AttachUnopenable();
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return messages.size() == 1; }));
        EXPECT_EQ(messages[0], PermissionHintText());
        // The box is closed (recorded): the line says why, after the connection text.
        EXPECT_TRUE(PumpUntil([&] {
            const std::string shown = Shown(dlg, id::Status);
            return shown.rfind("Nicht verbunden", 0) == 0 && shown.find("tolvane-cli") != std::string::npos;
        })) << Shown(dlg, id::Status);
    });
}

// A log file chosen in a folder that does not exist: the download fails, and
// the settings and the next chooser keep the file of the run before.
TEST_F(TesterPanel, UnwritableLogFileIsNotRemembered)
{
    TempFolder folder;
    tester.SetLog(demo::DemoTesterLog());
    const std::string earlier = (folder.Path() / "day.log").string();
    const std::string bad = (folder.Path() / "gone" / "day.log").string();
    ASSERT_TRUE(WriteSetting(settingsFile, kPathsSection, kLogFileKey, earlier));
    std::vector<std::string> offered;
    wx::DialogSetup setup;
    setup.chooseLogFile = [&](wxWindow&, const std::string& initial) {
        offered.push_back(initial);
        return bad;
    };
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::ReadLog); }));
        Press(dlg, id::ReadLog);
        ASSERT_TRUE(PumpUntil([&] { return messages.size() == 1; })) << dlg.Events().Joined();
        EXPECT_TRUE(PumpUntil([&] { return dlg.LogPath() == earlier; })) << dlg.LogPath();
        EXPECT_EQ(ReadSetting(settingsFile, kPathsSection, kLogFileKey), earlier);
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::ReadLog); }));
        Press(dlg, id::ReadLog);
        ASSERT_EQ(offered.size(), 2u);
        EXPECT_EQ(offered[1], earlier);
    });
}

TEST_F(ProductPanel, RowBoxesHaveAccessibleNames)
{
    RunDialog({}, [](CTolvaneDlg& dlg) {
        const std::pair<int, const char*> names[] = {{id::UpdateBootloader, "Bootloader aktualisieren"},
                                                     {id::UpdatePrograms, "Programm aktualisieren"},
                                                     {id::UpdateFlash, "Flash-Modul aktualisieren"}};
        for (const auto& [control, name] : names) {
            EXPECT_EQ(wx::FromWx(wx::AccessibleName(*dlg.FindWindow(control))), name) << control;
        }
    });
}

} // namespace
} // namespace tolvane::testing
