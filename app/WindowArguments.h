#pragma once
// The window program's command line: -h/--help, -V/--version,
// --tester SELECTOR (also --tester=SELECTOR), the one tester the window
// serves, in the command line's selector grammar (a serial number, @PORT or a
// hidraw node path), and --bench, the bench window of every tester (which
// serves no one tester, so it takes no --tester). Anything else is refused
// with the reason, in the technician's language (service/MessageCatalogues.h),
// before a window opens.
//
// Any thread.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/TesterSelector.h"

namespace tolvane {

struct WindowArguments {
    enum class Ask { Window, Bench, Help, Version };
    Ask ask = Ask::Window;
    // Nothing: the window takes the first free tester.
    std::optional<TesterSelector> tester;
};

// The arguments after the program's name. A refusal is its reason, with the
// offending argument escaped ("unknown option '--bogus'").
std::variant<WindowArguments, std::string> ParseWindowArguments(const std::vector<std::string>& arguments);

} // namespace tolvane
