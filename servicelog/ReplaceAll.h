#pragma once
// ReplaceAll: every occurrence of a byte pattern in a text replaced, scanning
// left to right; matches never overlap and inserted text is never searched
// again within the same call. Works on bytes: zero bytes are ordinary bytes.
//
// Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// Replaces in place (the result is built in a new buffer, so the cost is one
// linear pass whatever the number of matches). An empty pattern replaces
// nothing. Returns the number of replacements.
std::size_t ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement);

} // namespace tolvane
