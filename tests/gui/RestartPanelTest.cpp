// While a pass waits for its tester to leave and come back after the
// bootloader (its own restart, or an old tester's power cycle), the panel
// keeps the tester: the caption its serial, SN, HW and the versions their
// texts, the bootloader's row its state. A tester that never comes back is
// gone once the wait is over.

#include <wx/gauge.h>

#include <atomic>
#include <map>
#include <string>

#include "app/wx/DialogTemplate.h"
#include "app/wx/TextConversion.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

// Discovery polls a restarting tester stays away: until the test plugs it in.
constexpr unsigned kAwayUntilReplugged = 1000000;

struct Wait {
    const char* name;
    std::uint8_t hwRevision;
    std::uint32_t bootloader;  // the tester's: 205 asks for a power cycle, 250 restarts by itself
    bool comesBack;
};

void PrintTo(const Wait& c, std::ostream* out) { *out << c.name; }

class RestartPanel : public TesterPanel, public ::testing::WithParamInterface<Wait> {};

TEST_P(RestartPanel, KeepsTheTesterWhileItIsAway)
{
    const Wait& c = GetParam();
    tester.identity().hwRevision = c.hwRevision;
    tester.identity().bootloaderVersion = c.bootloader;
    tester.SetRestartAbsence(kAwayUntilReplugged);
    TempFolder firmware;
    firmware.Write("demo.boo", BootloaderImage(PatternPayload(200, 1), 260));
    firmware.Write("demo.bos", BootloaderImage(PatternPayload(200, 1), 260));
    tester.SetCatalogFolder(firmware.Path().string());
    UseFirmwareFolder(firmware.Path());
    run.unplugWaitLimit = std::chrono::hours(1);  // the test's steps end the power cycle's wait
    // The worker is held in the first pause of the wait once the tester has
    // left; for a tester that never comes back the wait's looks then come
    // without pauses.
    const Pacer paced = run.pacer;
    std::atomic<CTolvaneDlg*> panel{nullptr};
    bool heldOnce = false;  // worker only
    run.pacer = [&](Milliseconds pause) {
        const CTolvaneDlg* waiting = panel.load();
        const bool away = waiting && waiting->WaitingForTester() && !service.session->Connected.IsRaised();
        if (away && !heldOnce) {
            heldOnce = true;
            hold.HoldWhen([] { return true; });
            hold.BeforeRequest();
        }
        if (!away || c.comesBack) {
            paced(pause);
        }
    };

    RunDialog({}, [&](CTolvaneDlg& dlg) {
        panel = &dlg;
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::BootloaderFile) == "2.60"; }));
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashVersion) != "Unbekannt"; }));
        std::map<int, std::string> before;
        for (const int field : {id::Serial, id::Hw, id::BootloaderVersion, id::ModuleVersion, id::FlashVersion}) {
            before[field] = Shown(dlg, field);
        }
        Click(*dlg.FindWindow(id::AutoMode));
        if (c.bootloader < 206) {
            ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status).rfind("Tester abziehen", 0) == 0; }));
            tester.Unplug();
        }
        ASSERT_TRUE(PumpUntil([&] { return hold.Holding(); }));
        // What the poll that found it gone asked for has been shown.
        ASSERT_TRUE(PumpUntil([&] { return !dlg.PanelUpdateRequested(); }));
        for (const auto& [field, text] : before) {
            EXPECT_EQ(Shown(dlg, field), text) << "control " << field;
        }
        EXPECT_NE(wx::FromWx(dlg.GetTitle()).find("SN 4711"), std::string::npos) << dlg.GetTitle();
        EXPECT_EQ(static_cast<wxGauge*>(dlg.FindWindow(id::BootloaderBar))->GetValue(), 100);
        EXPECT_NE(Shown(dlg, id::BootloaderProgressText), "");

        if (c.comesBack) {
            tester.Replug();
            hold.Release();
            EXPECT_TRUE(PumpUntil([&] {
                return Shown(dlg, id::BootloaderVersion) == "2.60" && Shown(dlg, id::BootloaderProgressText) == "Fertig";
            })) << Shown(dlg, id::BootloaderVersion);
            EXPECT_EQ(Shown(dlg, id::Serial), "4711");
            return;
        }
        hold.Release();
        EXPECT_TRUE(PumpUntil([&] {
            return Shown(dlg, id::Serial) == "Unbekannt" && Shown(dlg, id::Hw) == "Unbekannt" &&
                   wx::FromWx(dlg.GetTitle()).find("SN") == std::string::npos;
        })) << Shown(dlg, id::Serial) << " / " << dlg.GetTitle();
        // The row keeps the failed pass.
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::BootloaderProgressText) == "Fehler"; }));
        EXPECT_EQ(Tooltip(dlg, id::BootloaderProgressText),
                  "Fehlgeschlagen bei Bootloader: Tester nach dem Neustart nicht zur\xC3\xBC" "ck");
    });
    panel = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Waits, RestartPanel,
                         ::testing::Values(Wait{"Restart", 6, 250, true}, Wait{"PowerCycle", 4, 205, true},
                                           Wait{"RestartWithoutReturn", 6, 250, false}),
                         [](const ::testing::TestParamInfo<Wait>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::testing
