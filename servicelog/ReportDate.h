#pragma once
// The date line that opens every service report: the local time formatted with
// "%d.%m.%Y    %X" in the C locale (day.month.year, four blanks, 24-hour
// hh:mm:ss), followed by three CR bytes.
//
// Any thread.

#include <ctime>
#include <string>

#include "common/RunContext.h"

namespace tolvane {

// The date line for the given moment, in the process's local time zone.
std::string ReportDateLine(std::time_t when);

// The moment the report job puts into its date line: the run's report clock,
// or the current time when the run has none.
std::time_t ReportClockNow(const RunContext& run);

} // namespace tolvane
