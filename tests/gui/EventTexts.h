#pragma once
// The lines of an event list without their time of day ("14:03:27 ").

#include <algorithm>
#include <string>
#include <vector>

#include "app/wx/EventList.h"

namespace tolvane::testing {

inline std::vector<std::string> Texts(const wx::EventLines& lines)
{
    constexpr std::size_t kTimeWidth = sizeof "23:59:59 " - 1;
    std::vector<std::string> texts;
    for (const std::string& line : lines.Lines()) {
        texts.push_back(line.substr(std::min(line.size(), kTimeWidth)));
    }
    return texts;
}

} // namespace tolvane::testing
