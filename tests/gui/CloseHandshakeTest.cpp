// The window ends only after the worker has stopped, however the technician
// asks: the close box or Escape. Enter never closes it. And the worker's
// window calls never hang on a window that has started ending.

#include <wx/checkbox.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <thread>

#include "app/PanelData.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowCalls.h"
#include "tests/gui/GuiHarness.h"

namespace tolvane::testing {
namespace {

using wx::CTolvaneDlg;

const ServiceJob kNoJob = [](JobSink&) {};
const ServiceJobs kNoJobs{kNoJob, kNoJob, kNoJob, kNoJob, kNoJob, kNoJob};

// Focuses a control the way the technician would reach it: pointer over it,
// then the focus (Xvfb has no window manager to give it on a click).
void FocusLikeTheTechnician(wxWindow& control)
{
    wxUIActionSimulator input;
    const wxRect rect = control.GetScreenRect();
    input.MouseMove(rect.GetLeft() + rect.GetHeight() / 2, rect.GetTop() + rect.GetHeight() / 2);
    control.SetFocus();
    PumpUntil([&] { return control.HasFocus(); });
}

enum class CloseBy { CloseBox, Escape };

class CloseWhileBusy : public GuiTest, public ::testing::WithParamInterface<CloseBy> {
protected:
    void TearDown() override
    {
        release = true;
        GuiTest::TearDown();
    }

    static void AskToClose(CTolvaneDlg& dlg, CloseBy how)
    {
        if (how == CloseBy::CloseBox) {
            dlg.Close();  // what the window manager's close box does
            return;
        }
        FocusLikeTheTechnician(*dlg.FindWindow(wx::id::AutoMode));
        wxUIActionSimulator input;
        input.Char(WXK_ESCAPE);
    }

    // A job busy with something that does not look at RunningFlag until the test
    // lets it go (a transfer between two checks).
    std::atomic<bool> busy{false};
    std::atomic<bool> release{false};
    const ServiceJobs busyJobs{kNoJob,
                               [this](JobSink&) {
                                   busy = true;
                                   while (!release) {
                                       std::this_thread::sleep_for(1ms);
                                   }
                                   busy = false;
                               },
                               kNoJob, kNoJob, kNoJob, kNoJob};
};

TEST_P(CloseWhileBusy, EndsOnlyAfterTheWorkerStopped)
{
    wx::DialogSetup setup;
    setup.jobs = &busyJobs;
    bool endedWithWorkerRunning = false;
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([this] { return busy.load(); }));
        AskToClose(dlg, GetParam());
        ASSERT_TRUE(PumpUntil([&] { return dlg.CloseAsked(); }));
        // The worker has been told to stop, but it is still busy: the window stays.
        EXPECT_TRUE(PumpUntil([this] { return keepRunning.Load() == 0; }));
        PumpFor(500ms);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_TRUE(dlg.IsShown());

        // Asking again changes nothing.
        dlg.Close();
        PumpFor(200ms);
        EXPECT_TRUE(dlg.IsModal());

        release = true;
        EXPECT_TRUE(PumpUntil([&] {
            if (!dlg.IsModal()) {
                // The worker's last act comes before the end of the window.
                endedWithWorkerRunning = keepRunning.Load() != 1;
                return true;
            }
            return false;
        }));
    });
    EXPECT_FALSE(endedWithWorkerRunning);
    EXPECT_FALSE(busy);
}

INSTANTIATE_TEST_SUITE_P(Keys, CloseWhileBusy,
                         ::testing::Values(CloseBy::CloseBox, CloseBy::Escape),
                         [](const ::testing::TestParamInfo<CloseBy>& info) {
                             return info.param == CloseBy::CloseBox ? "CloseBox" : "Escape";
                         });

// Enter is the focused control's: in the folder field (a path typed and
// confirmed) and on a check box it leaves the window open, on a button it
// presses the button. A click that follows the key marks when the key has
// been handled.
using EnterKey = GuiTest;

TEST_F(EnterKey, NeverClosesTheWindow)
{
    struct Case {
        const char* where;
        int focus;
        bool pressesCurrentFolder;  // the focus is "Verlauf->"
    };
    const Case cases[] = {
        {"folder field", wx::id::Folder, false},
        {"check box", wx::id::AutoMode, false},
        {"button", wx::id::CurrentFolder, true},
    };
    wx::DialogSetup setup;
    setup.jobs = &kNoJobs;
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        auto* marker = static_cast<wxCheckBox*>(dlg.FindWindow(wx::id::UpdateBootloader));
        wxUIActionSimulator input;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            dlg.SetText(&PanelValues::m_FirmwareFolder, "/srv/typed");
            dlg.ExchangeMembers(false);
            FocusLikeTheTechnician(*dlg.FindWindow(c.focus));
            input.Char(WXK_RETURN);

            const bool markedBefore = marker->GetValue();
            const wxRect rect = marker->GetScreenRect();
            input.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
            input.MouseClick();
            ASSERT_TRUE(PumpUntil([&] { return marker->GetValue() != markedBefore; }));

            EXPECT_FALSE(dlg.CloseAsked());
            EXPECT_TRUE(dlg.IsModal());
            EXPECT_EQ(dlg.FirmwareFolder(), c.pressesCurrentFolder ? wx::FromWx(wxGetCwd()) : "/srv/typed");
        }
    });
}

TEST(WindowCalls, AnswersOnTheWindowThreadAndWithTheDefaultOnceEnding)
{
    wxEvtHandler window;
    wx::WindowCalls calls(window);

    // Answered by the window thread's event loop while the worker waits.
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = calls.Run<int>([] { return wxThread::IsMain() ? 42 : -2; }, 0); });
    EXPECT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);

    // A call the window never gets to before it ends: the default, no hang.
    std::atomic<bool> ran{false};
    answer = -1;
    worker = std::thread([&] {
        answer = calls.Run<int>(
            [&] {
                ran = true;
                return 42;
            },
            7);
    });
    std::this_thread::sleep_for(50ms);  // the worker is waiting now (or about to)
    calls.Shutdown();
    worker.join();
    EXPECT_EQ(answer.load(), 7);
    // Calls after the end are answered at once; the queued one never runs.
    std::thread late([&] { answer = calls.Run<int>([] { return 42; }, 9); });
    late.join();
    EXPECT_EQ(answer.load(), 9);
    PumpFor(50ms);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tolvane::testing
