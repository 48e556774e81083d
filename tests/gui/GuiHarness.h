#pragma once
// Runs the real dialog modally for a test: a script runs on the window thread
// once the dialog is up and drives it (synthetic input, events), pumping the
// event loop while it waits; afterwards the dialog is closed through the
// handshake if the script left it open. Settings and the service history go
// to a private folder; the test pacer shortens the worker's pauses.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "service/ServiceRun.h"
#include "app/wx/TolvaneDlg.h"
#include "history/ServiceHistory.h"
#include "tester/InProcessHid.h"

namespace tolvane::testing {

using namespace std::chrono_literals;

// How long a test waits for what it expects: long enough for a loaded machine,
// since it only ever runs out when the test fails anyway.
inline constexpr std::chrono::milliseconds kEventDeadline = 60s;

// Pumps the window thread's events until done() or the limit; false on the limit.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kEventDeadline);
// Pumps events for a while.
void PumpFor(std::chrono::milliseconds duration);

// The text a control shows (label or edit value); a label's lines joined by
// blanks (the status area breaks its text at blanks).
std::string Shown(wx::CTolvaneDlg& dlg, int controlId);
bool Enabled(wx::CTolvaneDlg& dlg, int controlId);
std::string Tooltip(wx::CTolvaneDlg& dlg, int controlId);

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the dialog with `setup` (settings file filled in) and runs it with
    // the script; returns once the dialog has ended and the worker has finished.
    void RunDialog(wx::DialogSetup setup, const std::function<void(wx::CTolvaneDlg&)>& script);

    // The records the window's jobs left in the service history, oldest first.
    std::vector<HistoryRecord> HistoryKept() const;

    // The dialog's run: the product's values, with pauses capped (SetUp).
    RunContext run;
    // What the dialog serves: by default no images and a session on an empty
    // bus; tests of the product's jobs start it up on their own bus, and let
    // go of their session before its bus.
    SharedByte keepRunning;  // the run's stop flag, which the close handshake drops
    ServiceRun service{keepRunning};
    std::filesystem::path settingsFile;
    std::vector<std::string> messages;  // every message box the worker asked for
    // Every question asked before a close; answered with stopAnswer (a
    // script that ends during a transfer closes the window).
    std::vector<std::string> questions;
    bool stopAnswer = true;
    // The product's own boxes instead of the recorders above.
    bool realBoxes = false;

private:
    std::filesystem::path folder_;
    tester::InProcessHid emptyBus_;
};

} // namespace tolvane::testing
