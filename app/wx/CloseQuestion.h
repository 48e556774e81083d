#pragma once
// The question asked when the technician closes the window while a transfer
// is under way: an update pass that has begun a phase, or a log download
// (also the report's). It says what would be left undone, in the window's
// language. While it is open it follows the pass (the module in flight), and
// it goes as if answered "No" once the transfer it asked about has ended.
// Window thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/wx/JobNews.h"

namespace tolvane::wx {

struct CloseQuestion {
    std::string text;
    std::string caption;
};

// The rows of the panel as the pass leaves them: progress values, and
// whether the flash row says "Fertig" (the flash phase is done).
struct PassRows {
    std::uint8_t bootloader = 0;
    std::uint8_t program = 0;
    std::uint8_t flash = 0;
    bool flashDone = false;
};

// What the window calls an image slot: "Bootloader", "Programm" (in the
// window's language) or the flash module's name ("flash.bmw").
std::string SlotWord(std::size_t slot);

// What the running pass is sending: "flash.bmw", "Programm" or "Bootloader".
// Nothing before a phase has sent its first block, once the flash phase is
// done, and once the pass has cleared its rows at its end.
std::optional<std::string> PassTarget(const JobActivity& activity, const PassRows& rows);

// Nothing when no transfer is under way: the window closes without a question.
std::optional<CloseQuestion> CloseQuestionFor(const JobActivity& activity, const PassRows& rows);

// Whether the transfer a question was asked about (asked: the activity when it
// was asked) has ended by now: the pass it came in is over (also when the next
// one has begun meanwhile), or the log job is.
bool AskedTransferEnded(const JobActivity& asked, const JobActivity& now);

} // namespace tolvane::wx
