#pragma once
// The soak's panel: answers the window operations at once and keeps only
// counts, so that the panel itself never grows over thousands of cycles.
// Worker thread (the soak has no window thread).

#include <string>

#include "app/PanelData.h"

namespace tolvane::soak {

class SoakPanel : public CPanelData {
public:
    explicit SoakPanel(RunContext& run) : CPanelData(run) {}

    unsigned messages = 0;
    unsigned viewerOpens = 0;
    std::string lastMessage;

    int ModuleSelection() const override { return 0; }
    int FlashSelection() const override { return 0; }
    void SelectFlash(int) override {}
    void EnableButton(JobButton, bool) override {}
    void ShowMessage(const std::string& text, const std::string&) override
    {
        ++messages;
        lastMessage = text;
    }
    void OpenInViewer(const std::string&) override { ++viewerOpens; }
};

} // namespace tolvane::soak
