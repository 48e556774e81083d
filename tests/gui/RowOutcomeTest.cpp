// The update's rows after a pass: they keep its outcome ("Fertig", or the
// failed row's mark with the step and the reason in its tooltip) while the
// status line goes back to its own texts, until the next pass begins or the
// tester leaves.

#include <wx/gauge.h>

#include <atomic>
#include <string>

#include "app/wx/DialogTemplate.h"
#include "device/Commands.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

struct KeptRow {
    const char* name;
    bool wrongReply;   // to the second FlashData of the first pass
    const char* text;  // the flash row once the pass is over
    const char* tip;   // its text's and its bar's tooltip
    bool leaves;       // what ends it: the tester leaves; else the next pass begins
};

void PrintTo(const KeptRow& c, std::ostream* out) { *out << c.name; }

class RowOutcome : public TesterPanel, public ::testing::WithParamInterface<KeptRow> {};

TEST_P(RowOutcome, StaysUntilTheNextPassOrTheTesterLeaves)
{
    const KeptRow& c = GetParam();
    TempFolder firmware;
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());  // a module sent takes the file's version
    UseFirmwareFolder(firmware.Path());
    if (c.wrongReply) {
        tester.InjectFault(command::FlashData, 2, tester::Fault::WrongEcho);
    }
    std::atomic<unsigned> flashData{0};
    onRequest = [&](const tester::Frame& frame) {
        flashData += frame[kFrameCodeByte] == command::FlashData ? 1 : 0;
    };
    wx::DialogSetup setup;
    setup.statusNoticeTime = std::chrono::milliseconds(1);  // the pass's own text gives way at once
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        auto* bar = static_cast<wxGauge*>(dlg.FindWindow(id::FlashBar));
        const auto rowIs = [&](const std::string& text, const std::string& tip) {
            return Shown(dlg, id::FlashProgressText) == text && Tooltip(dlg, id::FlashProgressText) == tip &&
                   Tooltip(dlg, id::FlashBar) == tip;
        };
        StartAutoMode(dlg);
        // The pass told its end, then the line went back to its own texts; the
        // row still tells the pass.
        const std::string end = c.wrongReply ? "Update fehlgeschlagen bei FlashData f\xC3\xBCr flash.fls" : "1 Modul aktualisiert";
        ASSERT_TRUE(PumpUntil([&] { return dlg.Events().Joined().find(end) != std::string::npos; }));
        const std::string line = c.wrongReply ? "Automatik angehalten: FlashData f\xC3\xBCr flash.fls fehlgeschlagen"
                                              : "Verbindung hergestellt";
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status) == line; })) << Shown(dlg, id::Status);
        // The panel update asked for before the end was told has reached the controls.
        ASSERT_TRUE(PumpUntil([&] { return !dlg.PanelUpdateRequested(); }));
        EXPECT_TRUE(rowIs(c.text, c.tip)) << Shown(dlg, id::FlashProgressText) << " / "
                                          << Tooltip(dlg, id::FlashProgressText);
        EXPECT_GT(bar->GetValue(), 0);
        // The mark reads in full in its cell.
        wxWindow& cell = *dlg.FindWindow(id::FlashProgressText);
        EXPECT_LE(cell.GetTextExtent(cell.GetLabel()).GetWidth(), cell.GetSize().GetWidth());

        if (c.leaves) {
            tester.Unplug();
            EXPECT_TRUE(PumpUntil([&] { return rowIs("", "") && bar->GetValue() == 0; }));
            return;
        }
        // Auto mode ticked again: the next pass begins with the same module.
        const unsigned sent = flashData.load();
        hold.HoldWhen([&] { return flashData.load() > sent; });
        Click(*dlg.FindWindow(id::AutoMode));
        ASSERT_TRUE(PumpUntil([&] { return dlg.Check(&PanelValues::m_AutoMode) == 0; }));
        Click(*dlg.FindWindow(id::AutoMode));
        ASSERT_TRUE(PumpUntil([&] { return hold.Holding(); }));
        EXPECT_TRUE(PumpUntil([&] { return rowIs("", ""); }))
            << Shown(dlg, id::FlashProgressText) << " / " << Tooltip(dlg, id::FlashProgressText);
        hold.Release();
        EXPECT_TRUE(PumpUntil([&] { return rowIs("Fertig", ""); }));
    });
}

const char* const kFailureTip = "Fehlgeschlagen bei FlashData f\xC3\xBCr flash.fls: falsche Antwort";

INSTANTIATE_TEST_SUITE_P(
    Passes, RowOutcome,
    ::testing::Values(KeptRow{"DoneThenTheTesterLeaves", false, "Fertig", "", true},
                      KeptRow{"FailedThenTheNextPass", true, "Fehler", kFailureTip, false},
                      KeptRow{"FailedThenTheTesterLeaves", true, "Fehler", kFailureTip, true}),
    [](const ::testing::TestParamInfo<KeptRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::testing
