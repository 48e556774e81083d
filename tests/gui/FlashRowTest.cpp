// The flash row counts: while a pass sends the second of three flash
// modules, the status line and the flash bar's tooltip say "Modul 2/3".

#include <wx/gauge.h>

#include <atomic>
#include <string>

#include "app/wx/DialogTemplate.h"
#include "app/wx/TextConversion.h"
#include "device/Commands.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

TEST_F(TesterPanel, FlashRowCountsTheModules)
{
    TempFolder firmware;
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 1), 150));
    firmware.Write("demo.bmw", FlashImage(PatternPayload(600, 2), 150));
    firmware.Write("demo.bds", FlashImage(PatternPayload(600, 3), 150));
    UseFirmwareFolder(firmware.Path());
    std::atomic<unsigned> selects{0};
    std::atomic<bool> dataOfSecond{false};
    onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::SelectFlashModule) {
            ++selects;
        } else if (frame[kFrameCodeByte] == command::FlashData && selects.load() == 2) {
            dataOfSecond = true;
        }
    };
    hold.HoldWhen([&] { return dataOfSecond.load(); });
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        ASSERT_TRUE(PumpUntil([&] { return hold.Holding(); }));
        EXPECT_TRUE(PumpUntil([&] {
            const std::string status = Shown(dlg, id::Status);
            return status.find("flash.bmw") != std::string::npos && status.find("Modul 2/3") != std::string::npos &&
                   Tooltip(dlg, id::FlashBar) == "Modul 2/3";
        })) << Shown(dlg, id::Status) << " / " << Tooltip(dlg, id::FlashBar);
        hold.Release();
    });
}

} // namespace
} // namespace tolvane::testing
