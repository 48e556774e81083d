#pragma once
// Turns the jobs' progress events (common/JobSink.h) into progress output: on
// a terminal a bar with its percentage per phase, redrawn as the value moves;
// elsewhere one line each time a further tenth is reached. Every phase that
// runs is shown, each tenth it passed with its own line, however short the
// phase (one chunk goes from nothing to 100% at once).
//
// Pure apart from the Console it writes to; the thread that runs the jobs.

#include <array>
#include <functional>
#include <string>

#include "cli/Console.h"
#include "common/JobSink.h"

namespace tolvane::cli {

inline constexpr unsigned kBarWidth = 30;
inline constexpr unsigned kStepPercent = 10;  // lines off a terminal

// "flash.bmw [#########                     ]  30%"; values above 100 show full.
std::string ProgressBarText(const std::string& label, unsigned percent);

// "bootloader", "program", the flash module's name ("flash.bmw") or "log":
// the phase as its lines name it, untranslated.
std::string PhaseLabel(const PhaseStart& phase);

// Takes each further tenth of a phase (its label, its percentage) where it
// is to go somewhere else than the console (JSON lines).
using ProgressReport = std::function<void(const std::string& label, unsigned percent)>;

class ProgressTracker {
public:
    // report: empty, the console shows the progress; else report gets it.
    explicit ProgressTracker(Console& console, ProgressReport report = {})
        : console_(console), report_(std::move(report))
    {
    }

    void Began(const PhaseStart& phase);
    void Moved(ProgressRow row, unsigned percent);
    void Ended(ProgressRow row, PhaseEnd end);
    // Ends a bar still drawn (after the job).
    void Finish() { console_.EndBar(); }

private:
    struct Phase {
        bool active = false;
        unsigned value = 0;
        unsigned stepsShown = 0;  // tenths already printed off a terminal
        std::string label;
    };
    static constexpr std::size_t kRowCount = static_cast<std::size_t>(ProgressRow::Log) + 1;

    void Show(Phase& phase);

    Console& console_;
    const ProgressReport report_;
    std::array<Phase, kRowCount> phases_{};
};

} // namespace tolvane::cli
