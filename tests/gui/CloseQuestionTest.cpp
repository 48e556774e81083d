// A transfer is never ended by a stray key: the close box, Alt+F4 or Escape
// during an update pass ask first (No leaves the transfer running to its end,
// Yes ends it after the block in flight); idle, they close at once. A close
// signal asks nothing, and closes a message box that is open as if cancelled,
// so the end of a session never waits for a box nobody answers.

#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <wx/uiaction.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/wx/DialogTemplate.h"
#include "device/Commands.h"
#include "tests/gui/BoxWatch.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

enum class CloseBy { CloseBox, Escape, Signal };

// Returns once the window has taken the request: asked its question, begun
// to close, or (for a signal) noted it.
void AskToClose(CTolvaneDlg& dlg, CloseBy how, const std::vector<std::string>& questions)
{
    switch (how) {
    case CloseBy::CloseBox:
        dlg.Close();  // what the window manager's close box and Alt+F4 do
        return;
    case CloseBy::Escape: {
        wxWindow& focus = *dlg.FindWindow(id::AutoMode);
        wxUIActionSimulator input;
        const wxRect rect = focus.GetScreenRect();
        input.MouseMove(rect.GetLeft() + rect.GetHeight() / 2, rect.GetTop() + rect.GetHeight() / 2);
        focus.SetFocus();
        PumpUntil([&] { return focus.HasFocus(); });
        const std::size_t before = questions.size();
        input.Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] {
            return questions.size() > before || dlg.CloseAsked() || !dlg.IsModal();
        })) << "Escape did not reach the window";
        return;
    }
    case CloseBy::Signal:
        kill(getpid(), SIGTERM);
        return;
    }
}

struct CloseCase {
    const char* name;
    CloseBy how;
    bool answer;  // to the question, when one is asked
};

class CloseDuringAnUpdate : public TesterPanel, public ::testing::WithParamInterface<CloseCase> {};

// The worker is held before the third block of flash.fls; the close comes then.
constexpr unsigned kHeldBlock = 3;

TEST_P(CloseDuringAnUpdate, AsksBeforeEndingTheTransfer)
{
    const CloseCase& c = GetParam();
    const bool asks = c.how != CloseBy::Signal;
    const bool stops = !asks || c.answer;
    TempFolder firmware;
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());
    UseFirmwareFolder(firmware.Path());
    std::atomic<unsigned> blocks{0};
    onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::FlashData) {
            ++blocks;
        }
    };
    hold.HoldWhen([&] { return blocks.load() == kHeldBlock; });
    stopAnswer = c.answer;

    RunDialog({}, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        ASSERT_TRUE(PumpUntil([&] { return hold.Holding(); }));
        AskToClose(dlg, c.how, questions);
        if (asks) {
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_NE(questions[0].find("flash.fls wird gerade \xC3\xBC" "bertragen"), std::string::npos)
                << questions[0];
        }
        if (stops) {
            // The worker is told to stop while the block is still held.
            ASSERT_TRUE(PumpUntil([this] { return keepRunning.Load() == 0; }));
            EXPECT_TRUE(dlg.IsModal()) << "the window must wait for the worker";
            hold.Release();
            EXPECT_TRUE(PumpUntil([&] { return !dlg.IsModal(); }));
            return;
        }
        EXPECT_FALSE(dlg.CloseAsked());
        hold.Release();
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashVersion) == "1.50"; }));
        // The pass is over once its outcome is told: idle, the window closes at once.
        ASSERT_TRUE(PumpUntil([&dlg] { return dlg.Events().Joined().find("1 Modul aktualisiert") != std::string::npos; }));
        AskToClose(dlg, c.how, questions);
        EXPECT_TRUE(PumpUntil([&] { return !dlg.IsModal(); }));
    });
    EXPECT_EQ(questions.size(), asks ? 1u : 0u);
    if (stops) {
        EXPECT_EQ(blocks.load(), kHeldBlock) << "more than the block in flight was sent";
        EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 0u);
    } else {
        EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 1u);
        EXPECT_EQ(tester.identity().flashModules[0], 150u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringAnUpdate,
                         ::testing::Values(CloseCase{"CloseBoxNo", CloseBy::CloseBox, false},
                                           CloseCase{"CloseBoxYes", CloseBy::CloseBox, true},
                                           CloseCase{"EscapeNo", CloseBy::Escape, false},
                                           CloseCase{"EscapeYes", CloseBy::Escape, true},
                                           CloseCase{"Sigterm", CloseBy::Signal, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class CloseBySignalWithABox : public GuiTest {};

TEST_F(CloseBySignalWithABox, ClosesTheBoxAsCancelledThenTheWindow)
{
    realBoxes = true;
    std::atomic<bool> asked{false};
    std::atomic<bool> returned{false};
    const ServiceJob none = [](JobSink&) {};
    // The worker's box, as the permission hint or an error of a job shows it.
    const ServiceJob showBox = [&](JobSink& sink) {
        if (!asked.exchange(true)) {
            sink.Notice("A box nobody answers", "");
            returned = true;
        }
    };
    const ServiceJobs jobs{none, showBox, none, none, none, none};
    wx::DialogSetup setup;
    setup.jobs = &jobs;
    SignalWhenABoxShows watch;
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        EXPECT_TRUE(PumpUntil([&] { return !dlg.IsModal(); }));
    });
    EXPECT_TRUE(watch.signalled) << "no box was shown";
    EXPECT_FALSE(watch.answeredHere) << "the box stayed open after the signal";
    EXPECT_TRUE(returned.load()) << "the worker's box did not return";
}

// The text a message box shows.
std::string BoxText(GtkWidget* box)
{
    gchar* text = nullptr;
    g_object_get(G_OBJECT(box), "text", &text, nullptr);
    std::string shown = text != nullptr ? text : "";
    g_free(text);
    return shown;
}

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

constexpr const char* kFirstInFlight = "flash.fls wird gerade \xC3\xBC" "bertragen";
constexpr const char* kSecondInFlight = "flash.bmw wird gerade \xC3\xBC" "bertragen";

// The real question asked during an Auto pass of flash.fls and flash.bmw: the
// worker is held before the second block of flash.fls when the close comes,
// and (secondHold) before the second block of flash.bmw.
class QuestionDuringAPass : public TesterPanel {
protected:
    void SetUp() override
    {
        TesterPanel::SetUp();
        realBoxes = true;
        firmware_.Write("demo.fls", FlashImage(PatternPayload(600, 1), 150));
        firmware_.Write("demo.bmw", FlashImage(PatternPayload(600, 2), 150));
        UseFirmwareFolder(firmware_.Path());
        onRequest = [this](const tester::Frame& frame) {
            if (frame[kFrameCodeByte] == command::SelectFlashModule) {
                ++selects_;
            } else if (frame[kFrameCodeByte] == command::FlashData && selects_.load() < blocks.size()) {
                ++blocks[selects_.load()];
            }
            secondHold.BeforeRequest();
        };
        hold.HoldWhen([this] { return blocks[1].load() == 2; });
        secondHold.HoldWhen([this] { return blocks[2].load() == 2; });
    }
    void TearDown() override
    {
        secondHold.Release();
        TesterPanel::TearDown();
    }

    // Closes with the close box once the pass is held in flash.fls, with
    // seen(box text) called as the open question is watched; returns once the
    // question has gone. A question still open at the deadline is answered
    // "No" here (answeredHere).
    void CloseDuringThePass(CTolvaneDlg& dlg, const std::function<void(const std::string&)>& seen)
    {
        StartAutoMode(dlg);
        ASSERT_TRUE(PumpUntil([&] { return hold.Holding(); }));
        const auto asked = std::chrono::steady_clock::now();
        const BoxWatch watch([&](GtkWidget* box) {
            const std::string text = BoxText(box);
            if (shown.empty() || shown.back() != text) {
                shown.push_back(text);
            }
            seen(text);
            if (std::chrono::steady_clock::now() - asked > kBoxDeadline) {
                answeredHere = true;
                gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
            }
        });
        dlg.Close();
    }

    // Per flash module in turn (1: flash.fls, 2: flash.bmw), the blocks asked for.
    std::array<std::atomic<unsigned>, 3> blocks{};
    WorkerHold secondHold;
    std::vector<std::string> shown;  // the question's texts, in turn
    bool answeredHere = false;

private:
    TempFolder firmware_;
    std::atomic<unsigned> selects_{0};
};

// The question stays open while the pass goes on to flash.bmw and says so;
// when the pass ends it goes as if answered "No": the window stays and the
// pass ran to its end.
TEST_F(QuestionDuringAPass, FollowsThePassAndGoesAtItsEnd)
{
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        CloseDuringThePass(dlg, [&](const std::string& text) {
            if (Holds(text, kFirstInFlight)) {
                hold.Release();
            } else if (Holds(text, kSecondInFlight)) {
                secondHold.Release();
            }
        });
        EXPECT_FALSE(answeredHere) << "the question stayed open after the pass";
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_FALSE(dlg.CloseAsked());
        EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 2u);
    });
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_TRUE(Holds(shown[0], kFirstInFlight)) << shown[0];
    EXPECT_TRUE(Holds(shown[1], kSecondInFlight)) << shown[1];
    const std::vector<HistoryRecord> kept = HistoryKept();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front().outcome, kOutcomeDone);
}

// A close signal while the question is open closes it as cancelled and ends
// the window after the block in flight, as a signal does without one.
TEST_F(QuestionDuringAPass, ASignalMeanwhileStopsAfterTheBlockInFlight)
{
    bool signalled = false;
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        CloseDuringThePass(dlg, [&](const std::string&) {
            if (!std::exchange(signalled, true)) {
                kill(getpid(), SIGTERM);
            }
        });
        EXPECT_FALSE(answeredHere) << "the question stayed open after the signal";
        ASSERT_TRUE(PumpUntil([this] { return keepRunning.Load() == 0; }));
        hold.Release();
        EXPECT_TRUE(PumpUntil([&] { return !dlg.IsModal(); }));
    });
    EXPECT_EQ(blocks[1].load(), 2u) << "more than the block in flight was sent";
    EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 0u);
    const std::vector<HistoryRecord> kept = HistoryKept();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front().outcome, "stopped");
}

} // namespace
} // namespace tolvane::testing
