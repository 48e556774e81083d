#pragma once
// Record lines for the history file tests: each names its writer and number,
// padded to a chosen size. Test thread.

#include <cstddef>
#include <string>

namespace tolvane::testing {

inline std::string HistoryTestLine(int writer, int number, std::size_t size = 40)
{
    std::string line = "{\"w\":" + std::to_string(writer) + ",\"n\":" + std::to_string(number) + ",\"pad\":\"";
    line += std::string(size > line.size() + 2 ? size - line.size() - 2 : 0, 'x');
    return line + "\"}";
}

} // namespace tolvane::testing
