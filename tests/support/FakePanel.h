#pragma once
// A panel for tests: keeps the member data like the real dialog and records the
// window operations the worker asks for, answering selections from fields.
// It carries a run context of its own, with the product's values until the
// test changes them (panel.Run().pacer = ...) before the jobs run, or one the
// fixture built and keeps alive.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/PanelData.h"

namespace tolvane {

// A wait as a failed expectation shows it: kind, step, seconds left.
inline void PrintTo(const TesterWait& wait, std::ostream* out)
{
    constexpr const char* kSteps[] = {"ForLeaving", "ForReturn", "Back", "Over"};
    *out << (wait.kind == TesterWaitKind::Restart ? "Restart " : "PowerCycle ")
         << kSteps[static_cast<int>(wait.step)] << ' ' << wait.secondsLeft << " s";
}

} // namespace tolvane

namespace tolvane::testing {

// Built before the panel, which refers to it.
struct OwnRunContext {
    RunContext ownRun;
};

class FakePanel : private OwnRunContext, public CPanelData {
public:
    FakePanel() : CPanelData(ownRun) {}
    explicit FakePanel(RunContext& run) : CPanelData(run) {}

    int moduleSelection = 0;
    int flashSelection = 0;
    std::vector<int> flashSelectionsSet;                   // every SelectFlash, in order
    std::vector<std::pair<JobButton, bool>> buttonCalls;  // every EnableButton, in order
    struct Message {
        std::string text;
        std::string caption;
    };
    std::vector<Message> messages;
    std::vector<std::string> opened;  // OpenInViewer paths
    std::vector<TesterWait> testerWaits;  // every TesterWaitIs, in order
    unsigned passEndsTold = 0;            // ClearUpdateProgress calls
    // Runs inside ShowMessage (for example to unplug a tester while the box is open).
    std::function<void(const Message&)> onMessage;

    int ModuleSelection() const override { return moduleSelection; }
    int FlashSelection() const override { return flashSelection; }
    void SelectFlash(int index) override
    {
        flashSelection = index;
        flashSelectionsSet.push_back(index);
    }
    void EnableButton(JobButton button, bool enable) override { buttonCalls.emplace_back(button, enable); }
    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        messages.push_back({text, caption});
        if (onMessage) {
            onMessage(messages.back());
        }
    }
    void OpenInViewer(const std::string& path) override { opened.push_back(path); }
    void ClearUpdateProgress() override
    {
        CPanelData::ClearUpdateProgress();
        ++passEndsTold;
    }
    void TesterWaitIs(const TesterWait& wait) override
    {
        CPanelData::TesterWaitIs(wait);
        testerWaits.push_back(wait);
    }

    // Last enabled state asked for a button; -1 when never touched.
    int ButtonState(JobButton button) const
    {
        int state = -1;
        for (const auto& [b, enable] : buttonCalls) {
            if (b == button) {
                state = enable ? 1 : 0;
            }
        }
        return state;
    }
};

} // namespace tolvane::testing
