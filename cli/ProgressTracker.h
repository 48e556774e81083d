#pragma once
// Turns samples of the four progress bytes into progress output: on a
// terminal a bar with its percentage per phase, redrawn as the value moves;
// elsewhere one line each time a further tenth is reached. A phase begins
// when its byte leaves 0 and ends when it returns to 0. The flash modules share
// one byte that keeps the last module's value until the next module's first
// chunk, so a flash module's phase begins with its selection in the flash list
// and shows nothing while the byte still holds what it held then.
//
// Pure apart from the Console it writes to; one thread at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/Console.h"

namespace tolvane::cli {

enum ProgressChannel : std::size_t { kBootloaderChannel, kProgramChannel, kFlashChannel, kLogChannel, kChannelCount };

struct ProgressSample {
    std::array<std::uint8_t, kChannelCount> values{};
    int flashModule = 0;              // the flash list's selection: the module being sent
    unsigned flashSelections = 0;     // how often the selection was set so far
    std::uint8_t flashValueAtSelection = 0;  // the flash byte when it was last set
};

inline constexpr unsigned kBarWidth = 30;
inline constexpr unsigned kStepPercent = 10;  // lines off a terminal

// "flash.bmw [#########                     ]  30%"; values above 100 show full.
std::string ProgressBarText(const std::string& label, unsigned percent);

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

    void Take(const ProgressSample& sample);
    // Ends a bar still drawn (after the job).
    void Finish() { console_.EndBar(); }

private:
    struct Phase {
        bool active = false;
        std::uint8_t value = 0;
        std::optional<std::uint8_t> staleValue;  // flash: the last module's value, not yet moved
        unsigned stepsShown = 0;                 // tenths already printed off a terminal
        std::string label;
    };

    void Begin(Phase& phase, std::string label);
    void Show(Phase& phase);

    Console& console_;
    const ProgressReport report_;
    std::array<Phase, kChannelCount> phases_{};
    unsigned flashSelections_ = 0;
};

} // namespace tolvane::cli
