// The status area shows long texts whole where they fit in its two lines, and
// otherwise without the middle of their path, never without the file's name;
// its tooltip always holds the whole text.

#include <wx/stattext.h>

#include <filesystem>
#include <string>

#include "app/wx/DialogTemplate.h"
#include "app/wx/StatusFit.h"
#include "app/wx/TextConversion.h"
#include "device/Commands.h"
#include "tester/demo/DemoFolder.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;
namespace id = wx::id;
using wx::CTolvaneDlg;

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Every character one pixel wide, every line ten.
int CharCount(const std::string& text)
{
    int count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

struct FitCase {
    const char* name;
    const char* text;
    int width;
    const char* lines;
    bool elided;
};

class FitTextCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTextCases, BreaksAtBlanksThenLeavesOutThePathsMiddle)
{
    const FitCase& c = GetParam();
    const wx::FittedText fitted = wx::FitText(c.text, c.width, CharCount);
    EXPECT_EQ(fitted.lines, c.lines);
    EXPECT_EQ(fitted.elided, c.elided);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FitTextCases,
    ::testing::Values(
        FitCase{"OneLine", "Verbindung hergestellt", 30, "Verbindung hergestellt", false},
        FitCase{"TwoLines", "In Benutzung: tolvane-cli, pid 1234567", 26, "In Benutzung: tolvane-cli,\npid 1234567",
                false},
        // The folders lose their middle; the file's name stays whole.
        FitCase{"PathMiddle", "Log gespeichert: /home/technician/service/2027/day.log", 20,
                "Log gespeichert:\n/home/\xE2\x80\xA6/2027/day.log", true},
        FitCase{"PathBeforeAReason", "Kein Anzeigeprogramm gestartet f\xC3\xBCr /very/long/folder/report.txt (x)",
                30, "Kein Anzeigeprogramm gestartet\nf\xC3\xBCr /very\xE2\x80\xA6older/report.txt (x)", true},
        // Without a path the longest word gives way.
        FitCase{"LongestWord", "Fehler bei Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 12, "Fehler bei\nAaaaaa\xE2\x80\xA6" "aaaaa",
                true},
        // A file name wider than the area: the whole text loses its middle.
        FitCase{"NameTooWide", "x /a/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt", 10, "x\n/a/b\xE2\x80\xA6" "b.txt",
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// Long texts through the real area: each line no wider than the area, at
// most two of them, the whole text in the tooltip.
class StatusArea : public TesterPanel {
protected:
    static bool FitsTheArea(CTolvaneDlg& dlg)
    {
        auto& area = static_cast<wxStaticText&>(*dlg.FindWindow(id::Status));
        const wxArrayString lines = wxSplit(area.GetLabelText(), '\n', '\0');
        bool fits = lines.size() <= static_cast<std::size_t>(wx::kStatusLines);
        for (const wxString& line : lines) {
            fits = fits && area.GetTextExtent(line).GetWidth() <= area.GetClientSize().GetWidth();
        }
        return fits;
    }
    // The area shows text whole, or elided in the middle with its end kept.
    static bool ShowsWholeOrItsEnd(CTolvaneDlg& dlg, const std::string& text, const std::string& end)
    {
        const std::string shown = Shown(dlg, id::Status);
        return Tooltip(dlg, id::Status) == text && FitsTheArea(dlg) &&
               (shown == text || (shown.find(kEllipsis) != std::string::npos && shown.size() > end.size() &&
                                  shown.compare(shown.size() - end.size(), end.size(), end) == 0));
    }
};

TEST_F(StatusArea, HolderWithASevenDigitPidIsWhole)
{
    tap.HoldElsewhere(TesterHolder{1234567, "tolvane-cli"});
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        const std::string text = "In Benutzung: tolvane-cli, pid 1234567";
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status) == text && Tooltip(dlg, id::Status) == text; }))
            << Shown(dlg, id::Status);
        EXPECT_TRUE(FitsTheArea(dlg));
    });
}

TEST_F(StatusArea, FailureShowsItsReason)
{
    TempFolder firmware;
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());
    tester.InjectFault(command::FlashData, 2, tester::Fault::WrongEcho);
    UseFirmwareFolder(firmware.Path());
    wx::DialogSetup setup;
    setup.statusNoticeTime = 60s;
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        const std::string text =
            "Update fehlgeschlagen bei FlashData f\xC3\xBCr flash.fls: falsche Antwort (0 Module aktualisiert)";
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status) == text; })) << Shown(dlg, id::Status);
        EXPECT_EQ(Tooltip(dlg, id::Status), text);
        EXPECT_TRUE(FitsTheArea(dlg));
    });
}

TEST_F(StatusArea, LongReportPathKeepsTheFileName)
{
    TempFolder top;
    fs::path folder = top.Path();
    while (folder.string().size() < 180) {
        folder /= "Werkstatt-Unterordner";
    }
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(demo::WriteDemoFolder(folder, folder, error)) << error;
    run.templateFolders = std::vector<fs::path>{folder};
    tester.SetLog(demo::DemoTesterLog());
    UseFirmwareFolder(folder);
    const std::string reportPath = (folder / "Druckbericht00.txt").string();
    ASSERT_GE(reportPath.size(), 200u);
    wx::DialogSetup setup;
    setup.statusNoticeTime = 60s;
    setup.openViewer = [](const std::string&) {};
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::Report); }));
        Press(dlg, id::Report);
        const std::string text = "Druckbericht gespeichert: " + reportPath;
        EXPECT_TRUE(PumpUntil([&] { return ShowsWholeOrItsEnd(dlg, text, "/Druckbericht00.txt"); }))
            << Shown(dlg, id::Status);
        EXPECT_EQ(Shown(dlg, id::Status).rfind("Druckbericht gespeichert: /", 0), 0u);
    });
}

} // namespace
} // namespace tolvane::testing
