#pragma once
// The dialog with the product's jobs on an in-process bus: the long-lived
// memory of start-up, and a device object on which the test attaches virtual
// testers (or none). The worker can be held before a request (hold), every
// request can be watched (onRequest), and the tester can be shown as held by
// another program (HoldElsewhere).

#include <wx/uiaction.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "service/Settings.h"
#include "service/Startup.h"
#include "app/wx/DialogTemplate.h"
#include "device/TesterHolder.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/gui/GuiHarness.h"
#include "tests/gui/WorkerHold.h"
#include "tests/support/TappedHid.h"

namespace tolvane::testing {

// A bus whose tester another program may hold: no claim, and its holder named.
class ClaimableHid : public TappedHid {
public:
    using TappedHid::TappedHid;
    void HoldElsewhere(std::optional<TesterHolder> holder)
    {
        std::lock_guard lock(mutex_);
        holder_ = std::move(holder);
    }
    HidClaimResult Claim(const std::string& path) override
    {
        {
            std::lock_guard lock(mutex_);
            if (holder_) {
                HidClaimResult held;
                held.heldBy = holder_;
                return held;
            }
        }
        return TappedHid::Claim(path);
    }

private:
    std::mutex mutex_;  // guards holder_ (set by the test, read by the worker)
    std::optional<TesterHolder> holder_;
};

class ProductPanel : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        const StartupMessage fail = [](const std::string& text) { ADD_FAILURE() << text; };
        tap.onRequest = [this](const tester::Frame& frame) {
            if (onRequest) {
                onRequest(frame);
            }
            hold.BeforeRequest();
        };
        service.session.reset();  // the empty bus's, replaced by the product's start-up on tap
        ASSERT_TRUE(StartRun(service, tap, fail, run));
    }
    void TearDown() override
    {
        hold.Release();
        EndRun(service);  // the session before the bus it is on
        GuiTest::TearDown();
    }

    void UseFirmwareFolder(const std::filesystem::path& folder)
    {
        ASSERT_TRUE(WriteSetting(settingsFile, kPathsSection, kFirmwareFolderKey, folder.string()));
    }

    // Clicks a control with synthetic mouse input, as the technician would.
    static void Click(wxWindow& control)
    {
        wxUIActionSimulator input;
        const wxRect rect = control.GetScreenRect();
        input.MouseMove(rect.GetLeft() + rect.GetHeight() / 2, rect.GetTop() + rect.GetHeight() / 2);
        PumpFor(50ms);
        input.MouseClick();
    }

    // Presses a button as its click would (where the pointer does not matter).
    static void Press(wx::CTolvaneDlg& dlg, int button)
    {
        wxWindow* control = dlg.FindWindow(button);
        wxCommandEvent click(wxEVT_BUTTON, button);
        click.SetEventObject(control);
        control->ProcessWindowEvent(click);
    }

    // Ticks "Auto mode" once the panel shows flash.fls out of date (1.00, file 1.50).
    static void StartAutoMode(wx::CTolvaneDlg& dlg)
    {
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, wx::id::FlashFile) == "1.50"; }));
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, wx::id::FlashVersion) == "1.00"; }));
        Click(*dlg.FindWindow(wx::id::AutoMode));
        ASSERT_TRUE(PumpUntil([&] { return dlg.Check(&PanelValues::m_AutoMode) == 1; }));
    }

    tester::InProcessHid hid;
    ClaimableHid tap{hid};  // the device object's backend: hid, where the worker can be held
    WorkerHold hold;
    // Worker: sees every request before it is sent (and before the hold).
    std::function<void(const tester::Frame&)> onRequest;
};

class TesterPanel : public ProductPanel {
protected:
    void SetUp() override
    {
        ProductPanel::SetUp();
        hid.Attach(tester);
    }
    tester::VirtualTester tester;
};

} // namespace tolvane::testing
