#pragma once
// The tester as the service history records it: serial number, hardware
// revision and versions from what the last identity refresh produced. A value
// whose panel text is "Unbekannt" was not read and is recorded as such.
//
// Worker thread (or the thread that runs the jobs), between jobs.

#include <cstdint>
#include <optional>

#include "app/ServiceHistory.h"

namespace tolvane {

struct HistoryTester {
    std::optional<std::int32_t> serial;
    std::optional<std::uint32_t> hwRevision;
    HistoryVersions versions;
};

HistoryTester TesterAsRead();

} // namespace tolvane
