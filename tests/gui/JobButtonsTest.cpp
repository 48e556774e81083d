// "Update:", "Lesen Log" and "Druckbericht" follow the work: greyed while a
// pass sends or a log job runs, greyed without a tester or with an empty
// log, and a greyed one says why in its tooltip.

#include <atomic>
#include <string>

#include "app/wx/DialogTemplate.h"
#include "device/Commands.h"
#include "tester/demo/DemoFolder.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

constexpr const char* kBusy = "Gesperrt, solange ein Update oder der Log l\xC3\xA4uft";
constexpr const char* kNoTester = "Kein Tester verbunden";
constexpr const char* kEmptyLog = "Der Log des Testers ist leer";

constexpr int kJobButtons[] = {id::Update, id::ReadLog, id::Report};

bool Greyed(CTolvaneDlg& dlg, int button, const std::string& why)
{
    return !Enabled(dlg, button) && Tooltip(dlg, button) == why;
}

TEST_F(ProductPanel, JobButtonsWithoutATesterSaySo)
{
    RunDialog({}, [](CTolvaneDlg& dlg) {
        for (const int button : kJobButtons) {
            EXPECT_TRUE(PumpUntil([&] { return Greyed(dlg, button, kNoTester); })) << button << ": "
                                                                                    << Tooltip(dlg, button);
        }
    });
}

TEST_F(TesterPanel, LogButtonsOfAnEmptyLogSaySo)
{
    RunDialog({}, [](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::Update); }));
        EXPECT_TRUE(PumpUntil([&] { return Greyed(dlg, id::ReadLog, kEmptyLog); })) << Tooltip(dlg, id::ReadLog);
        EXPECT_TRUE(PumpUntil([&] { return Greyed(dlg, id::Report, kEmptyLog); })) << Tooltip(dlg, id::Report);
    });
}

// The worker is held in the middle of a flash module, with a log on the
// tester: all three buttons wait for the pass, and come back after it.
TEST_F(TesterPanel, JobButtonsWaitForThePass)
{
    TempFolder firmware;
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());
    tester.SetLog(demo::DemoTesterLog());
    UseFirmwareFolder(firmware.Path());
    std::atomic<unsigned> blocks{0};
    onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::FlashData) {
            ++blocks;
        }
    };
    constexpr unsigned kHeldBlock = 3;
    hold.HoldWhen([&] { return blocks.load() == kHeldBlock; });
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::ReadLog) && Enabled(dlg, id::Report); }));
        StartAutoMode(dlg);
        ASSERT_TRUE(PumpUntil([&] { return hold.Holding(); }));
        for (const int button : kJobButtons) {
            EXPECT_TRUE(PumpUntil([&] { return Greyed(dlg, button, kBusy); })) << button << ": "
                                                                                << Tooltip(dlg, button);
        }
        hold.Release();
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashVersion) == "1.50"; }));
        for (const int button : kJobButtons) {
            EXPECT_TRUE(PumpUntil([&] { return Enabled(dlg, button); })) << button;
        }
    });
}

} // namespace
} // namespace tolvane::testing
