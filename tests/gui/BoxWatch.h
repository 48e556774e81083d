#pragma once
// The real message boxes of a window under test: a watch that sees each box
// shown from inside whatever loop runs (a box runs its own), and one that
// sends this process SIGTERM once a box is shown (as the end of a session
// would) and answers a box still open at its deadline, so a failing test ends.
//
// Window thread (a glib source of the main context).

#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <utility>

namespace tolvane::testing {

// Calls seen(box) for each message box that is shown, every few
// milliseconds, from inside whatever loop runs (a box runs its own).
class BoxWatch {
public:
    explicit BoxWatch(std::function<void(GtkWidget* box)> seen)
        : seen_(std::move(seen)), source_(g_timeout_add(kPollMs, &BoxWatch::Poll, this))
    {
    }
    ~BoxWatch() { g_source_remove(source_); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

private:
    static constexpr guint kPollMs = 10;

    static gboolean Poll(gpointer self)
    {
        auto& watch = *static_cast<BoxWatch*>(self);
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            GtkWidget* window = GTK_WIDGET(w->data);
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(window)) {
                watch.seen_(window);
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    std::function<void(GtkWidget*)> seen_;
    guint source_;
};

// How long a box may stay open before the watch answers it, so a failing
// test still ends.
constexpr auto kBoxDeadline = std::chrono::seconds(60);

// Once a message box is shown, sends SIGTERM to this process. A box still
// open at the deadline is answered here.
class SignalWhenABoxShows {
public:
    bool signalled = false;
    bool answeredHere = false;

private:
    std::chrono::steady_clock::time_point since_{};
    BoxWatch watch_{[this](GtkWidget* box) {
        if (!signalled) {
            signalled = true;
            since_ = std::chrono::steady_clock::now();
            kill(getpid(), SIGTERM);
        } else if (std::chrono::steady_clock::now() - since_ > kBoxDeadline) {
            answeredHere = true;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        }
    }};
};

} // namespace tolvane::testing
