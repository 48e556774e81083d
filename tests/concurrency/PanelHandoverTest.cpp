// Worker writes against window transfers, the way the two threads really meet:
// the worker writes member data and raises PanelUpdateRequest, the window's
// tick clears it and takes a snapshot, and handlers store the controls back.
// Runs under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/WindowTick.h"
#include "tests/support/FakePanel.h"
#include "device/TesterSession.h"
#include "tester/InProcessHid.h"
#include "tests/support/RecordingControls.h"

namespace tolvane {
namespace {

TEST(PanelHandover, WindowNeverSeesAHalfWrittenStepOrAnOlderOne)
{
    testing::FakePanel panel;
    tester::InProcessHid bus;  // nothing is sent here
    SharedByte keepRunning;
    TesterSession session(bus, {}, keepRunning);
    testing::RecordingControls controls;
    CloseHandshake window(keepRunning);
    constexpr int kWrites = 20000;
    std::atomic<bool> done{false};

    std::thread worker([&] {
        for (int i = 1; i <= kWrites; ++i) {
            const std::string n = std::to_string(i);
            // A step that belongs together: both texts or neither.
            panel.SetTexts([&](PanelValues& v) {
                v.m_SerialText = n;
                v.m_HwText = n;
            });
            panel.PhaseMoved(ProgressRow::Bootloader, static_cast<unsigned>(i % 101));
            panel.RequestPanelUpdate();
            if (i % 64 == 0) {
                std::this_thread::yield();
            }
        }
        done = true;
    });

    int lastSeen = 0;
    int storesBack = 0;
    controls.onTransfer = [&] {
        const PanelValues shown = panel.Snapshot();
        ASSERT_EQ(shown.m_SerialText, shown.m_HwText);
        const int seen = shown.m_SerialText.empty() ? 0 : std::stoi(shown.m_SerialText);
        ASSERT_GE(seen, lastSeen);
        lastSeen = seen;
        if (++storesBack % 7 == 0) {
            panel.StoreFromControls(shown);  // a handler's exchange into the members
        }
    };
    while (!done) {
        window.DriveControlsAndHandshake(controls, panel, session);
    }
    window.DriveControlsAndHandshake(controls, panel, session);
    worker.join();
    window.DriveControlsAndHandshake(controls, panel, session);
    // A store-back may put an older text back (the controls win until the
    // worker writes again), but the window has seen the worker's progress.
    EXPECT_GT(controls.transfers, 0);
    EXPECT_GT(lastSeen, 0);
}

} // namespace
} // namespace tolvane
