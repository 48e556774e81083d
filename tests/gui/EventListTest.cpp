// The event list keeps what happened, newest last: the tester coming and
// going, each module a pass sent with its versions, a failure with its step
// and reason; it keeps its last 500 lines, opens and closes under its header,
// and the settings remember which.

#include <wx/button.h>

#include <atomic>
#include <string>

#include "app/wx/DialogTemplate.h"
#include "app/wx/EventList.h"
#include "tests/gui/EventTexts.h"
#include "app/wx/PanelLayout.h"
#include "device/Commands.h"
#include "service/Settings.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

bool Holds(const CTolvaneDlg& dlg, const std::string& text)
{
    const std::vector<std::string> texts = Texts(dlg.Events());
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string All(const CTolvaneDlg& dlg) { return dlg.Events().Joined(); }

TEST(EventLines, KeepTheNewestUpToTheirCapacity)
{
    wx::EventLines lines(3);
    EXPECT_FALSE(lines.Add("a"));
    EXPECT_FALSE(lines.Add("b"));
    EXPECT_FALSE(lines.Add("c"));
    EXPECT_TRUE(lines.Add("d"));
    EXPECT_EQ(lines.Joined(), "b\nc\nd\n");
}

TEST(EventLines, TimeOfDayHasItsWidth)
{
    EXPECT_EQ(wx::TimeOfDay(std::chrono::system_clock::now()).size(), sizeof "23:59:59 " - 1);
}

// A failed pass in Auto mode, held until Auto mode is ticked again (then the
// pass sends the module), and the tester's leaving.
TEST_F(TesterPanel, EventListTellsAPassWithAFailure)
{
    TempFolder firmware;
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());
    tester.InjectFault(command::FlashData, 2, tester::Fault::WrongEcho);
    UseFirmwareFolder(firmware.Path());
    wx::DialogSetup setup;
    setup.statusNoticeTime = std::chrono::milliseconds(1);  // the failure's own text gives way at once
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        const std::string failure =
            "Update fehlgeschlagen bei FlashData f\xC3\xBCr flash.fls: falsche Antwort (0 Module aktualisiert)";
        const std::string heldText = "Automatik angehalten: FlashData f\xC3\xBCr flash.fls fehlgeschlagen";
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status) == heldText; })) << Shown(dlg, id::Status);
        const unsigned sentOnce = tester.CommandCount(command::FlashData);
        PumpFor(std::chrono::seconds(1));  // cycles in which Auto mode would have tried again
        EXPECT_EQ(Shown(dlg, id::Status), heldText);
        EXPECT_TRUE(Holds(dlg, failure)) << All(dlg);
        EXPECT_FALSE(Holds(dlg, "1 Modul aktualisiert")) << All(dlg);

        // Unticked and ticked again: the pass runs once more.
        Click(*dlg.FindWindow(id::AutoMode));
        ASSERT_TRUE(PumpUntil([&] { return dlg.Check(&PanelValues::m_AutoMode) == 0; }));
        Click(*dlg.FindWindow(id::AutoMode));
        ASSERT_TRUE(PumpUntil([&] { return Holds(dlg, "1 Modul aktualisiert"); })) << All(dlg);
        EXPECT_GT(tester.CommandCount(command::FlashData), sentOnce);
        tester.Unplug();
        ASSERT_TRUE(PumpUntil([&] { return Holds(dlg, "Tester getrennt"); })) << All(dlg);

        const std::vector<std::string> texts = Texts(dlg.Events());
        const auto at = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text); };
        const auto connected = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.rfind("Tester verbunden: SN ", 0) == 0 && t.find(", HW ") != std::string::npos;
        });
        const std::string sent = "flash.fls gesendet: 1.00 \xE2\x86\x92 1.50";
        ASSERT_NE(connected, texts.end()) << All(dlg);
        ASSERT_NE(at(failure), texts.end()) << All(dlg);
        ASSERT_NE(at(sent), texts.end()) << All(dlg);
        // In the order it happened.
        EXPECT_LT(connected, at(failure));
        EXPECT_LT(at(failure), at(sent));
        EXPECT_LT(at(sent), at("1 Modul aktualisiert"));
        EXPECT_LT(at("1 Modul aktualisiert"), at("Tester getrennt"));
    });
}

// An old tester: OK in the "Achtung" box with the cable still in. The pass
// says on the status line and in the list what the technician is to do, and
// sends the flash module only once the tester has left and come back.
TEST_F(TesterPanel, OldTesterIsWaitedForUntilPowerCycled)
{
    tester.identity().hwRevision = 4;
    tester.identity().bootloaderVersion = 205;
    TempFolder firmware;
    firmware.Write("demo.boo", BootloaderImage(PatternPayload(200, 1), 260));
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());
    UseFirmwareFolder(firmware.Path());
    run.unplugWaitLimit = std::chrono::hours(1);  // the test's steps, never the bound, end each wait
    std::atomic<int> flashData{0};
    onRequest = [&](const tester::Frame& frame) {
        flashData += frame[kFrameCodeByte] == command::FlashData ? 1 : 0;
    };
    const std::string unplug = "Tester abziehen und wieder anstecken";
    const std::string plugBack = "Tester wieder anstecken";
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        ASSERT_TRUE(PumpUntil([&] {
            const std::string status = Shown(dlg, id::Status);
            return status.starts_with(unplug + " (") && status.ends_with(" s)");
        })) << All(dlg);
        EXPECT_TRUE(Holds(dlg, unplug));
        EXPECT_NE(std::find(messages.begin(), messages.end(),
                            "Trennen Sie jetzt die USB Verbindung und mit OK best\xC3\xA4tigen."),
                  messages.end());
        tester.Unplug();
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status).starts_with(plugBack + " ("); })) << All(dlg);
        EXPECT_TRUE(Holds(dlg, plugBack));
        EXPECT_EQ(flashData.load(), 0);
        tester.Replug();
        ASSERT_TRUE(PumpUntil([&] { return Holds(dlg, "2 Module aktualisiert"); })) << All(dlg);
        EXPECT_TRUE(Holds(dlg, "Tester wieder angesteckt")) << All(dlg);
        EXPECT_TRUE(Holds(dlg, "Bootloader gesendet: 2.05 \xE2\x86\x92 2.60")) << All(dlg);
        EXPECT_FALSE(Holds(dlg, "Tester getrennt")) << All(dlg);  // the wait's own lines say it
        EXPECT_GT(flashData.load(), 0);
    });
}

// A tester restarting after its bootloader: the status line says so with
// the seconds left of the wait, the event list has one line for the restart
// and one for the return (no lost tester), and the pass goes on after it.
TEST_F(TesterPanel, ARestartIsShownAsARestartWithItsSecondsLeft)
{
    tester.SetRestartAbsence(1'000'000);  // away until the test plugs it in again
    TempFolder firmware;
    firmware.Write("demo.bos", BootloaderImage(PatternPayload(200, 1), 260));
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());
    UseFirmwareFolder(firmware.Path());
    const std::string restarting = "Tester startet neu \xE2\x80\x93 nicht abziehen";
    // From the bootloader's end on, the worker's pauses hold still until the
    // status line was read: the wait cannot run out while the test looks.
    std::atomic<bool> restarted{false};
    std::atomic<bool> read{false};
    onRequest = [&](const tester::Frame& frame) {
        restarted = restarted || frame[kFrameCodeByte] == command::BootloaderEnd;
    };
    const Pacer paced = run.pacer;
    run.pacer = [&, paced](Milliseconds pause) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (restarted && !read && std::chrono::steady_clock::now() < deadline) {
            wxMilliSleep(1);
        }
        paced(pause);
    };
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        std::string status;
        ASSERT_TRUE(PumpUntil([&] {
            status = Shown(dlg, id::Status);
            return status.starts_with(restarting + " (") && status.ends_with(" s)");
        })) << status << "\n" << All(dlg);
        const int seconds = std::stoi(status.substr(restarting.size() + 2));
        EXPECT_GT(seconds, 0);
        EXPECT_LE(seconds, 30);  // 98 looks at the bus, 300 ms apart
        tester.Replug();
        read = true;
        ASSERT_TRUE(PumpUntil([&] { return Holds(dlg, "2 Module aktualisiert"); })) << All(dlg);
        const std::vector<std::string> texts = Texts(dlg.Events());
        const auto at = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text); };
        EXPECT_EQ(std::count(texts.begin(), texts.end(), restarting), 1) << All(dlg);
        ASSERT_NE(at("Tester nach dem Neustart zur\xC3\xBC" "ck"), texts.end()) << All(dlg);
        EXPECT_LT(at(restarting), at("Tester nach dem Neustart zur\xC3\xBC" "ck"));
        EXPECT_FALSE(Holds(dlg, "Tester getrennt")) << All(dlg);
    });
}

TEST_F(ProductPanel, EventListKeepsItsLast500Lines)
{
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        auto& list = static_cast<wx::EventList&>(*dlg.FindWindow(id::EventList));
        for (std::size_t i = 0; i <= wx::kEventListLines; ++i) {
            list.Add("Zeile " + std::to_string(i));
        }
        const std::vector<std::string> texts = Texts(dlg.Events());
        ASSERT_LE(texts.size(), wx::kEventListLines);
        EXPECT_EQ(texts.back(), "Zeile " + std::to_string(wx::kEventListLines));
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Zeile 0"), 0);
    });
}

// Closed by the technician, the list stays closed in the next run, and the
// window is lower by the list's height.
TEST_F(ProductPanel, EventListIsRememberedOpenOrClosed)
{
    int openHeight = 0;
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        auto& list = static_cast<wx::EventList&>(*dlg.FindWindow(id::EventList));
        EXPECT_TRUE(list.Opened());
        openHeight = dlg.GetClientSize().GetHeight();
        wxWindow* header = list.GetChildren().front();
        wxCommandEvent click(wxEVT_BUTTON, header->GetId());
        click.SetEventObject(header);
        header->ProcessWindowEvent(click);
        EXPECT_FALSE(list.Opened());
        EXPECT_LT(dlg.GetClientSize().GetHeight(), openHeight);
    });
    EXPECT_EQ(ReadSetting(settingsFile, wx::kWindowSection, wx::kEventListKey), "0");
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        auto& list = static_cast<wx::EventList&>(*dlg.FindWindow(id::EventList));
        EXPECT_FALSE(list.Opened());
        EXPECT_LT(dlg.GetClientSize().GetHeight(), openHeight);
    });
}

} // namespace
} // namespace tolvane::testing
