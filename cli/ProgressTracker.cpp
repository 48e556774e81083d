#include "cli/ProgressTracker.h"

#include <algorithm>
#include <cstdio>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "cli/ModuleNames.h"

namespace tolvane::cli {

namespace {

constexpr std::size_t kLabelWidth = 10;  // "bootloader", the longest label

std::size_t IndexOf(ProgressRow row) { return static_cast<std::size_t>(row); }

} // namespace

std::string PhaseLabel(const PhaseStart& phase)
{
    switch (phase.row) {
    case ProgressRow::Bootloader: return N_("bootloader");
    case ProgressRow::Program: return N_("program");
    case ProgressRow::Flash:
        if (phase.flashModule >= 0 && static_cast<std::size_t>(phase.flashModule) < kFlashModuleCount) {
            return FlashModuleName(static_cast<std::size_t>(phase.flashModule));
        }
        return N_("flash");
    case ProgressRow::Log: break;
    }
    return N_("log");
}

std::string ProgressBarText(const std::string& label, unsigned percent)
{
    const unsigned shown = std::min(percent, kFullPercent);
    // Whole-number division rounds down: 30 percent fills 9 of 30 places, 99 fills 29, and only
    // 100 fills the bar.
    const unsigned filled = shown * kBarWidth / kFullPercent;
    std::string bar(filled, '#');
    bar.append(kBarWidth - filled, ' ');
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3u%%", shown);
    std::string head = label;
    head.resize(std::max<std::size_t>(head.size(), kLabelWidth), ' ');  // bars one under another line up
    return head + " [" + bar + tail;
}

void ProgressTracker::Show(Phase& phase)
{
    if (console_.Terminal() && !report_) {
        console_.Bar(phase.label, ProgressBarText(Translated(phase.label), phase.value));
        return;
    }
    // Every tenth passed gets its line, also those that one step jumped over.
    const unsigned steps = std::min(phase.value, kFullPercent) / kStepPercent;
    while (phase.stepsShown < steps) {
        ++phase.stepsShown;
        const unsigned percent = phase.stepsShown * kStepPercent;
        if (report_) {
            report_(phase.label, percent);
        } else {
            console_.Progress(Translated(phase.label) + ": " + std::to_string(percent) + "%");
        }
    }
}

void ProgressTracker::Began(const PhaseStart& start)
{
    Phase& phase = phases_[IndexOf(start.row)];
    if (phase.active) {
        console_.EndBar(phase.label);  // the previous bar stays as it ended
    }
    phase = Phase{};
    phase.active = true;
    phase.label = PhaseLabel(start);
    console_.Detail("tolvane-cli: " + FillIn(Tr("step: {1} begins"), {Translated(phase.label)}));
}

void ProgressTracker::Moved(ProgressRow row, unsigned percent)
{
    Phase& phase = phases_[IndexOf(row)];
    if (!phase.active) {
        Began({row});  // told no beginning: shown as the row's phase all the same
    }
    if (percent == phase.value) {
        return;
    }
    phase.value = percent;
    Show(phase);
}

void ProgressTracker::Ended(ProgressRow row, PhaseEnd)
{
    // However it ended, its lines stay as far as it got; the job's own lines
    // say why it did not go on.
    Phase& phase = phases_[IndexOf(row)];
    if (phase.active) {
        console_.EndBar(phase.label);
    }
    phase = Phase{};
}

} // namespace tolvane::cli
