#pragma once
// The text of a service report, built whole in memory: the date line, the
// template text, the bodies of the log's report text records, then the
// replacement list over all of it. Bytes, not characters: zero bytes are kept.
//
// Pure; any thread (the stop test is the caller's).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

// Empty when keepRunning said false during the record walk.
std::optional<std::string> BuildReportText(std::string_view dateLine, std::string_view templateText,
                                           std::span<const std::uint8_t> log,
                                           const std::function<bool()>& keepRunning);

} // namespace tolvane
