// What is due at a glance: with three modules behind their files, the panel
// counts them, marks the due entries of both lists (colour and underline,
// which take no room in the cells) and shows a due file
// version in bold and in a colour of its own; the colour stands out from the
// theme's background, a high-contrast one too.

#include <wx/choice.h>

#include <string>

#include "app/wx/DialogTemplate.h"
#include "app/wx/DropListMarks.h"
#include "app/wx/DueModules.h"
#include "app/wx/PanelLayout.h"
#include "app/wx/TextConversion.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

bool Bold(CTolvaneDlg& dlg, int control) { return dlg.FindWindow(control)->GetFont().GetWeight() == wxFONTWEIGHT_BOLD; }

bool Marked(CTolvaneDlg& dlg, int list, unsigned index)
{
    return wx::DropListEntryMarked(*static_cast<wxChoice*>(dlg.FindWindow(list)), index);
}

// The tester reports bootloader 2.50, every module 1.00.
TEST_F(TesterPanel, ThreeModulesBehindAreMarkedAndCounted)
{
    TempFolder firmware;
    std::vector<std::uint32_t> modules(16, 100);
    modules[2] = 130;  // VAG
    firmware.Write("demo.bos", BootloaderImage(PatternPayload(200, 1), 260));
    firmware.Write("demo.nos", ProgramImage(PatternPayload(300, 2), modules));
    firmware.Write("demo.fls", FlashImage(PatternPayload(100, 3), 100));  // as the tester's: not due
    firmware.Write("demo.bmw", FlashImage(PatternPayload(100, 4), 120));
    UseFirmwareFolder(firmware.Path());
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::DueCount) == "3 Module f\xC3\xA4llig"; }))
            << Shown(dlg, id::DueCount);
        EXPECT_TRUE(Marked(dlg, id::ModuleCombo, 2));  // VAG
        EXPECT_FALSE(Marked(dlg, id::ModuleCombo, 1));
        EXPECT_TRUE(Marked(dlg, id::FlashCombo, 1));  // flash.bmw
        EXPECT_FALSE(Marked(dlg, id::FlashCombo, 0));
        EXPECT_TRUE(Bold(dlg, id::BootloaderFile));
        EXPECT_FALSE(Bold(dlg, id::ModuleFile));  // OBDII is on show: 1.00 beside 1.00
        EXPECT_FALSE(Bold(dlg, id::FlashFile));   // flash.fls likewise
        EXPECT_NE(dlg.FindWindow(id::BootloaderFile)->GetForegroundColour(),
                  dlg.FindWindow(id::ModuleFile)->GetForegroundColour());

        // The entry on show decides the mark of its file version.
        auto* flash = static_cast<wxChoice*>(dlg.FindWindow(id::FlashCombo));
        flash->SetSelection(1);
        EXPECT_TRUE(PumpUntil([&] { return Bold(dlg, id::FlashFile); }));
        EXPECT_EQ(flash->GetSelection(), 1);

        // Without the tester nothing is due.
        tester.Unplug();
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::DueCount).empty() && !Bold(dlg, id::BootloaderFile); }));
        EXPECT_FALSE(Marked(dlg, id::FlashCombo, 1));
    });
}

struct ColourCase {
    const char* name;
    wx::Rgb background;
    wx::Rgb text;
};

class DueColourOn : public ::testing::TestWithParam<ColourCase> {};

TEST_P(DueColourOn, StandsOutLikeBodyText)
{
    const ColourCase& c = GetParam();
    const wx::Rgb colour = wx::DueColour(c.background, c.text);
    EXPECT_GE(wx::ContrastRatio(colour, c.background), 4.5);
}

INSTANTIATE_TEST_SUITE_P(
    Themes, DueColourOn,
    ::testing::Values(ColourCase{"Light", {0xF6, 0xF5, 0xF4}, {0x00, 0x00, 0x00}},
                      ColourCase{"Dark", {0x35, 0x35, 0x35}, {0xEE, 0xEE, 0xEE}},
                      ColourCase{"HighContrastWhite", {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
                      ColourCase{"HighContrastBlack", {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}},
                      // A middle grey no marking colour stands out on: the theme's text, in bold.
                      ColourCase{"MiddleGrey", {0x80, 0x80, 0x80}, {0x00, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::testing
