#pragma once
// Standard error as the command line's one channel for messages and progress.
// A progress bar on a terminal is redrawn in place on its own line; any other
// line first ends the bar's line, so a message never lands inside a bar.
// Where escape sequences are not wanted (NO_COLOR, TERM=dumb) a bar is
// redrawn with a carriage return alone, blanks covering a longer last text.
// Quiet (-q) drops progress; verbose (-v) adds the detail lines.
//
// Any thread: mutex_ keeps each write whole and the bar state consistent,
// whoever writes (the job's thread its messages and bars, the command its lines).

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"

namespace tolvane::cli {

class Console {
public:
    using Writer = std::function<void(std::string_view)>;

    // terminal: standard error is a terminal, so bars are redrawn in place;
    // escapes: escape sequences may be written to it.
    Console(Writer write, bool terminal, bool escapes = true, Verbosity verbosity = Verbosity::Normal)
        : write_(std::move(write)), terminal_(terminal), escapes_(escapes), verbosity_(verbosity)
    {
    }

    bool Terminal() const { return terminal_; }

    // One whole line (the newline is added).
    void Line(std::string_view text);
    // A line of progress off a terminal: not when quiet.
    void Progress(std::string_view text);
    // A line only a verbose run shows.
    void Detail(std::string_view text);
    // Draws text as the bar named `name`: redrawn in place while the same bar
    // is on the line, on a new line when another bar was drawn last. Only on
    // a terminal; elsewhere the same as Progress. Nothing when quiet.
    void Bar(std::string_view name, std::string_view text);
    // Ends the bar's line, if that bar is the one drawn last (any bar for an
    // empty name).
    void EndBar(std::string_view name = {});

private:
    Writer write_;
    const bool terminal_;
    const bool escapes_;
    const Verbosity verbosity_;
    std::mutex mutex_;      // guards barOpen_, barName_, barWidth_ and the order of writes
    bool barOpen_ = false;
    std::string barName_;
    std::size_t barWidth_ = 0;  // the bar's text as last drawn, in bytes
};

} // namespace tolvane::cli
