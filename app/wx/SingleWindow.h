#pragma once
// One window per tester in a user session. A tolvane takes wxWidgets' single
// instance lock of the tester it was started for (in $XDG_RUNTIME_DIR, else
// the home folder; a lock whose process has ended counts as free, so a crash
// leaves nothing to clean up) and listens on a Unix socket beside it. A second
// one for the same tester finds the lock taken, asks the first through that
// socket to bring its window to the front, and ends before it has touched the
// tester. Windows started without a selector share one lock: the first takes
// it; a later one that finds a free tester on the bench opens all the same
// (without the lock, so it is never nudged). The selector is hashed into the
// names, so no outside text becomes part of a path.
//
// Main (window) thread only; nudges are served by the window's event loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/defs.h>  // before snglinst.h, which needs wxUSE_SNGLINST_CHECKER
#include <wx/ipc.h>
#include <wx/snglinst.h>
#include <wx/string.h>

#include "device/TesterSelector.h"

namespace tolvane::wx {

class SingleWindow {
public:
    // tester: the selector the window serves; nothing: the first free tester.
    explicit SingleWindow(const std::optional<TesterSelector>& tester);
    ~SingleWindow();
    SingleWindow(const SingleWindow&) = delete;
    SingleWindow& operator=(const SingleWindow&) = delete;

    // Another tolvane of this user session has the window for this tester open.
    bool AnotherRuns() const { return checker_.IsAnotherRunning(); }
    // The second: asks the first to come to the front; false when it did not answer.
    bool NudgeFirst() const;
    // The lock's holder: from now on every nudge calls toFront on the window
    // thread. Nothing for a window that does not hold the lock.
    void ServeNudges(std::function<void()> toFront);
    // Before the window goes: nudges are no longer taken.
    void StopServing();

private:
    wxSingleInstanceChecker checker_;
    wxString socketPath_;
    std::unique_ptr<wxServer> server_;
};

// Where the session's locks live: $XDG_RUNTIME_DIR, else the home folder.
wxString SessionFolder();

// The part of the lock's and the socket's names that stands for the tester:
// empty without a selector, else "-tester-" and 16 hex digits of a hash of
// the selector's kind and value (file-name safe whatever the selector holds).
std::string WindowNameKey(const std::optional<TesterSelector>& tester);

} // namespace tolvane::wx
