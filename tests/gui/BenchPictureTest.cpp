// The bench's picture for the README: four testers mid-pass, each held at
// another chunk of its flash module so the rows show their own progress,
// drawn by GTK into bench-mid-pass.png among the GUI tests' artifacts
// (scripts/screenshot.sh copies it to docs/).

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/dataview.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "device/Commands.h"
#include "tests/gui/BenchFixture.h"
#include "tests/gui/PanelPicture.h"

namespace tolvane::testing {
namespace {

// GTK draws a tree view's column heads only onto the screen: each one is
// drawn here where the list shows it.
void DrawColumnHeads(Picture& picture, wx::BenchWindow& bench)
{
    auto* list = static_cast<wxDataViewListCtrl*>(bench.FindWindow(wx::BenchWindow::RowsId));
    const wxPoint origin = bench.ScreenToClient(list->GetScreenPosition());
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(list->GetHandle()));
    GtkAllocation listed;
    gtk_widget_get_allocation(view, &listed);
    for (unsigned i = 0; i < list->GetColumnCount(); ++i) {
        GtkTreeViewColumn* column = GTK_TREE_VIEW_COLUMN(list->GetColumn(i)->GetGtkHandle());
        GtkWidget* head = gtk_tree_view_column_get_button(column);
        GtkAllocation at;
        gtk_widget_get_allocation(head, &at);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, at.width, at.height);
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(head, cr);
        cairo_destroy(cr);
        picture.DrawSurface(surface, origin.x + at.x - listed.x, origin.y + at.y - listed.y);
        cairo_surface_destroy(surface);
    }
}

TEST_F(BenchTest, PictureOfFourTestersMidPass)
{
    // Tester i waits at flash chunk kHeldChunks[i] until the picture is taken.
    constexpr unsigned kHeldChunks[kTesters] = {26, 9, 17, 5};
    std::mutex mutex;
    std::condition_variable released;
    bool taken = false;
    unsigned waiting = 0;  // lanes held at their chunk
    std::map<std::string, unsigned> chunks;
    bus.onRequest = [&](const std::string& node, const tester::Frame& frame) {
        if (frame[kFrameCodeByte] != command::FlashData) {
            return;
        }
        std::unique_lock lock(mutex);
        const unsigned tester = node.back() - '0';
        if (++chunks[node] == kHeldChunks[tester]) {
            ++waiting;
            released.wait_for(lock, kEventDeadline, [&] { return taken; });
        }
    };
    RunBench([&](wx::BenchWindow& bench) {
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::due, {"2", "2", "2", "2"}));
        PressUpdateAll(bench);
        const std::string sending = "Aktualisiere flash.fls \xE2\x80\xA6";
        ASSERT_TRUE(ShowsColumn(bench, &BenchRowTexts::state, {sending, sending, sending, sending}));
        // Every lane held, and the window has drawn the percents they reached.
        ASSERT_TRUE(PumpUntil([&] {
            {
                const std::lock_guard lock(mutex);
                if (waiting < kTesters) {
                    return false;
                }
            }
            const std::vector<BenchTester> model = bench.Model().Rows();
            const std::vector<BenchRowTexts> drawn = bench.Drawn();
            for (std::size_t i = 0; i < model.size(); ++i) {
                if (drawn.size() != model.size() || drawn[i].percent != model[i].percent || model[i].percent == 0) {
                    return false;
                }
            }
            return true;
        }));
        Picture picture(bench.GetSize().x, bench.GetSize().y);
        picture.Draw(bench, 0, 0);
        DrawColumnHeads(picture, bench);
        EXPECT_TRUE(picture.Save(ArtifactPath("bench-mid-pass.png")));
        {
            const std::lock_guard lock(mutex);
            taken = true;
        }
        released.notify_all();
        EXPECT_TRUE(ShowsColumn(bench, &BenchRowTexts::last, {"Fertig", "Fertig", "Fertig", "Fertig"}));
    });
}

} // namespace
} // namespace tolvane::testing
