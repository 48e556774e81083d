#pragma once
// Which attached tester a run means: a serial number as the tester reports it
// ("4712"), a USB port path after an at sign ("@1-2"), or a hidraw node path
// ("/dev/hidraw1"), and the tester a device object is held to once chosen.
//
// Pure; any thread.

#include <optional>
#include <string>

namespace tolvane {

struct TesterSelector {
    enum class Kind { Serial, Port, Node };
    Kind kind = Kind::Serial;
    std::string value;  // the serial's text, the port without "@", or the node path

    // As the user gave it ("@1-2" for a port).
    std::string Text() const;
};

// Nothing for an empty text, a lone "@", or a serial that is not a decimal
// number (the tester's as "status" shows it, -1 .. 4294967295).
std::optional<TesterSelector> ParseTesterSelector(const std::string& text);

// The one tester a device object serves: found at this node, and from then on
// followed by its USB port where that is known (a restarting tester comes
// back on the same port under another node name). A choice with neither node
// nor port names no tester: discovery finds nothing until it is replaced
// (the tester a selector names is not attached).
struct TesterChoice {
    std::string node;
    std::optional<std::string> port;
};

} // namespace tolvane
