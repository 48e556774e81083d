#include "cli/ProgressTracker.h"

#include <algorithm>
#include <cstdio>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "cli/ModuleNames.h"

namespace tolvane::cli {

namespace {

constexpr unsigned kFullPercent = 100;
constexpr std::size_t kLabelWidth = 10;  // "bootloader", the longest label

std::string LabelOf(std::size_t channel, int flashModule)
{
    switch (channel) {
    case kBootloaderChannel: return N_("bootloader");
    case kProgramChannel: return N_("program");
    case kFlashChannel:
        if (flashModule >= 0 && static_cast<std::size_t>(flashModule) < kFlashModuleCount) {
            return FlashModuleName(static_cast<std::size_t>(flashModule));
        }
        return N_("flash");
    default: return N_("log");
    }
}

} // namespace

std::string ProgressBarText(const std::string& label, unsigned percent)
{
    const unsigned shown = std::min(percent, kFullPercent);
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
    // Every tenth passed gets its line, also those that the samples jumped over.
    const unsigned steps = std::min<unsigned>(phase.value, kFullPercent) / kStepPercent;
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

void ProgressTracker::Begin(Phase& phase, std::string label)
{
    if (phase.active) {
        console_.EndBar(phase.label);  // the previous bar stays as it ended
    }
    phase = Phase{};
    phase.active = true;
    phase.label = std::move(label);
    console_.Detail("tolvane-cli: " + FillIn(Tr("step: {1} begins"), {Translated(phase.label)}));
}

void ProgressTracker::Take(const ProgressSample& sample)
{
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        Phase& phase = phases_[channel];
        const std::uint8_t value = sample.values[channel];
        if (channel == kFlashChannel && sample.flashSelections != flashSelections_) {
            flashSelections_ = sample.flashSelections;
            Begin(phase, LabelOf(channel, sample.flashModule));
            phase.staleValue = sample.flashValueAtSelection;
        }
        if (value == 0) {
            if (phase.active) {
                console_.EndBar(phase.label);
            }
            phase = Phase{};
            continue;
        }
        if (phase.staleValue) {
            if (value == *phase.staleValue) {
                continue;
            }
            phase.staleValue.reset();
        } else if (!phase.active || value < phase.value) {
            Begin(phase, LabelOf(channel, sample.flashModule));
        }
        if (value == phase.value) {
            continue;
        }
        phase.value = value;
        Show(phase);
    }
}

} // namespace tolvane::cli
