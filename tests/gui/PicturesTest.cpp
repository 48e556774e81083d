// The pictures of the panel the README shows, drawn from a real update on the
// demo folder: the close question over the panel while a flash module is on
// its way (answered No, so the transfer runs on), the status line with the
// result once the update is done, the panel after a failed update and while
// the tester restarts after its bootloader. Each is checked for what it shows
// before it is drawn.

#include <gtk/gtk.h>
#include <wx/gauge.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "app/wx/DialogTemplate.h"
#include "device/Commands.h"
#include "tester/demo/DemoFolder.h"
#include "tests/gui/PanelPicture.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;
using wx::CTolvaneDlg;

// Watches the toolkit's windows from inside whatever loop runs (the question
// runs its own): once a message box is shown, draws it over the panel, keeps
// its text and answers it with No.
class PictureTheQuestion {
public:
    PictureTheQuestion(wxWindow& panel, std::filesystem::path picture)
        : panel_(panel), picture_(std::move(picture)), source_(g_timeout_add(kPollMs, &PictureTheQuestion::Poll, this))
    {
    }
    ~PictureTheQuestion() { g_source_remove(source_); }

    std::vector<std::string> texts;  // of the boxes answered
    bool saved = false;

private:
    static constexpr guint kPollMs = 10;
    // The drawn window frame, in pixels.
    static constexpr int kFrame = 2;
    static constexpr int kTitleBar = 26;
    static constexpr int kTitleBaseline = 8;
    static constexpr double kTitleFontSize = 13;
    static constexpr double kFrameGrey = 0.25;

    static gboolean Poll(gpointer self)
    {
        auto& watch = *static_cast<PictureTheQuestion*>(self);
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            GtkWidget* box = GTK_WIDGET(w->data);
            if (GTK_IS_MESSAGE_DIALOG(box) && gtk_widget_get_mapped(box)) {
                watch.Answer(box);
                break;
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    void Answer(GtkWidget* box)
    {
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        gchar* secondary = nullptr;
        g_object_get(box, "secondary-text", &secondary, nullptr);
        texts.push_back(std::string(text ? text : "") + "\n" + (secondary ? secondary : ""));
        g_free(text);
        g_free(secondary);

        // The box as the technician sees it: in the middle of the panel, with
        // the frame and the caption a window manager gives it (none runs here).
        const wxSize size = panel_.GetSize();
        Picture picture(size.x, size.y);
        picture.Draw(panel_, 0, 0);
        const int width = gtk_widget_get_allocated_width(box);
        const int height = gtk_widget_get_allocated_height(box);
        cairo_surface_t* framed =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, width + 2 * kFrame, height + kTitleBar + kFrame);
        cairo_t* cr = cairo_create(framed);
        cairo_set_source_rgb(cr, kFrameGrey, kFrameGrey, kFrameGrey);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, kTitleFontSize);
        cairo_move_to(cr, 2 * kFrame, kTitleBar - kTitleBaseline);
        const gchar* title = gtk_window_get_title(GTK_WINDOW(box));
        cairo_show_text(cr, title ? title : "");
        cairo_translate(cr, kFrame, kTitleBar);
        gtk_widget_draw(box, cr);
        cairo_destroy(cr);
        picture.DrawSurface(framed, (size.x - width) / 2 - kFrame, (size.y - height - kTitleBar) / 2);
        cairo_surface_destroy(framed);
        saved = picture.Save(picture_);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    }

    wxWindow& panel_;
    std::filesystem::path picture_;
    guint source_;
};

// The demo folder, and a tester up to date with it but for flash.fls, so an
// update sends that one module.
class DemoPictures : public TesterPanel {
protected:
    void SetUp() override
    {
        TesterPanel::SetUp();
        std::string error;
        ASSERT_TRUE(demo::WriteDemoFolder(firmware.Path(), firmware.Path(), error)) << error;
        tester.SetCatalogFolder(firmware.Path().string());
        tester.identity().bootloaderVersion = demo::kDemoBootloaderVersion;
        tester.identity().programModules.assign(kProgramModuleCount, demo::kDemoProgramVersion);
        tester.identity().flashModules.assign(kFlashModuleCount, demo::kDemoFlashVersion);
        tester.identity().flashModules[0] = 100;
        UseFirmwareFolder(firmware.Path());
    }

    // Ticks "Auto mode" once the panel shows flash.fls behind its file.
    static void StartAutoModeOnTheDemo(CTolvaneDlg& dlg)
    {
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashFile) == "1.20"; }));
        ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashVersion) == "1.00"; }));
        Click(*dlg.FindWindow(id::AutoMode));
    }

    TempFolder firmware;
};

// The worker is held before this block of flash.fls while the question is open.
constexpr unsigned kHeldBlock = 40;
constexpr auto kButtonFade = std::chrono::milliseconds(400);

TEST_F(DemoPictures, CloseQuestionDuringAnUpdateAndTheResultAfterIt)
{
    realBoxes = true;
    std::atomic<unsigned> blocks{0};
    onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::FlashData) {
            ++blocks;
        }
    };
    hold.HoldWhen([&] { return blocks.load() == kHeldBlock; });
    wx::DialogSetup setup;
    setup.statusNoticeTime = std::chrono::hours(1);  // the result stays until it is drawn

    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        StartAutoModeOnTheDemo(dlg);
        auto* flashBar = static_cast<wxGauge*>(dlg.FindWindow(id::FlashBar));
        ASSERT_TRUE(PumpUntil([&] {
            return hold.Holding() && flashBar->GetValue() > 0 &&
                   Shown(dlg, id::Status).rfind("Aktualisiere flash.fls", 0) == 0;
        }));

        PictureTheQuestion watch(dlg, ArtifactPath("close-question.png"));
        dlg.Close();  // the close box
        ASSERT_EQ(watch.texts.size(), 1u) << "no question was asked";
        EXPECT_NE(watch.texts[0].find("flash.fls"), std::string::npos) << watch.texts[0];
        EXPECT_TRUE(watch.saved);
        EXPECT_TRUE(dlg.IsModal()) << "No closed the window";

        hold.Release();
        ASSERT_TRUE(PumpUntil([&] {
            return Shown(dlg, id::Status) == "1 Modul aktualisiert" && Shown(dlg, id::FlashVersion) == "1.20" &&
                   Shown(dlg, id::FlashProgressText) == "Fertig" && Enabled(dlg, id::Update);
        }));
        // The theme fades a button in when it is enabled again; the picture
        // waits for the fade, which decides nothing the test checks.
        PumpFor(kButtonFade);
        Picture done(dlg.GetSize().x, dlg.GetSize().y);
        done.Draw(dlg, 0, 0);
        EXPECT_TRUE(done.Save(ArtifactPath("update-done.png")));
    });
    EXPECT_EQ(tester.identity().flashModules[0], demo::kDemoFlashVersion);
    EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 1u);
}

// The panel after a failed update: a wrong reply during flash.fls; the
// status line says where and why, the flash row keeps its mark, the event
// list has what happened before.
TEST_F(DemoPictures, AfterAFailedUpdate)
{
    tester.InjectFault(command::FlashData, kHeldBlock, tester::Fault::WrongEcho);
    wx::DialogSetup setup;
    setup.statusNoticeTime = std::chrono::hours(1);  // the result stays until it is drawn
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        StartAutoModeOnTheDemo(dlg);
        ASSERT_TRUE(PumpUntil([&] {
            return Shown(dlg, id::Status).rfind("Update fehlgeschlagen bei FlashData", 0) == 0 &&
                   Shown(dlg, id::FlashProgressText) == "Fehler" && Enabled(dlg, id::Update);
        })) << Shown(dlg, id::Status);
        PumpFor(kButtonFade);
        Picture failed(dlg.GetSize().x, dlg.GetSize().y);
        failed.Draw(dlg, 0, 0);
        EXPECT_TRUE(failed.Save(ArtifactPath("update-failed.png")));
    });
}

// The panel while the tester restarts after its bootloader: the status line
// says so with the seconds left, the bootloader's row stays as it ended, the
// tester's identity stays on the panel.
TEST_F(DemoPictures, DuringARestart)
{
    tester.identity().bootloaderVersion = 250;
    tester.SetRestartAbsence(1'000'000);  // away until the picture is drawn
    std::atomic<bool> bootloaderSent{false};
    onRequest = [&](const tester::Frame& frame) {
        bootloaderSent = bootloaderSent || frame[kFrameCodeByte] == command::BootloaderEnd;
    };
    // The worker waits in the restart's first pause once the tester has left.
    const Pacer paced = run.pacer;
    bool held = false;  // worker only
    run.pacer = [&, paced](Milliseconds pause) {
        if (bootloaderSent && !held && !service.session->Connected.IsRaised()) {
            held = true;
            hold.HoldWhen([] { return true; });
            hold.BeforeRequest();
        }
        paced(pause);
    };
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        StartAutoModeOnTheDemo(dlg);
        ASSERT_TRUE(PumpUntil([&] {
            return hold.Holding() && !dlg.PanelUpdateRequested() &&
                   Shown(dlg, id::Status).rfind("Tester startet neu \xE2\x80\x93 nicht abziehen (", 0) == 0;
        })) << Shown(dlg, id::Status);
        EXPECT_EQ(Shown(dlg, id::Serial), "4711");
        Picture restarting(dlg.GetSize().x, dlg.GetSize().y);
        restarting.Draw(dlg, 0, 0);
        EXPECT_TRUE(restarting.Save(ArtifactPath("update-restart.png")));
        tester.Replug();
        hold.Release();
        EXPECT_TRUE(PumpUntil([&] { return dlg.Events().Joined().find("2 Module aktualisiert") != std::string::npos; }));
    });
}

} // namespace
} // namespace tolvane::testing
