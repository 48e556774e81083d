#pragma once
// One window per user session. The first tolvane takes wxWidgets' single
// instance lock (in $XDG_RUNTIME_DIR, else the home folder; a lock whose
// process has ended counts as free, so a crash leaves nothing to clean up) and
// listens on a Unix socket beside it. A second one finds the lock taken, asks
// the first through that socket to bring its window to the front, and ends
// before it has touched the tester.
//
// Main (window) thread only; nudges are served by the window's event loop.

#include <functional>
#include <memory>

#include <wx/defs.h>  // before snglinst.h, which needs wxUSE_SNGLINST_CHECKER
#include <wx/ipc.h>
#include <wx/snglinst.h>
#include <wx/string.h>

namespace tolvane::wx {

class SingleWindow {
public:
    SingleWindow();
    ~SingleWindow();
    SingleWindow(const SingleWindow&) = delete;
    SingleWindow& operator=(const SingleWindow&) = delete;

    // Another tolvane of this user session has its window open.
    bool AnotherRuns() const { return checker_.IsAnotherRunning(); }
    // The second: asks the first to come to the front; false when it did not answer.
    bool NudgeFirst() const;
    // The first: from now on every nudge calls toFront on the window thread.
    void ServeNudges(std::function<void()> toFront);
    // Before the window goes: nudges are no longer taken.
    void StopServing();

private:
    wxSingleInstanceChecker checker_;
    wxString socketPath_;
    std::unique_ptr<wxServer> server_;
};

} // namespace tolvane::wx
