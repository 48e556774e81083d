#pragma once
// The date line that opens every service report: the local time formatted with
// "%d.%m.%Y    %X" in the C locale (day.month.year, four blanks, 24-hour
// hh:mm:ss), followed by three CR bytes.
//
// ReportDateLine: any thread. The clock seam: install before the worker runs.

#include <ctime>
#include <functional>
#include <string>

namespace tolvane {

// The date line for the given moment, in the process's local time zone.
std::string ReportDateLine(std::time_t when);

// The moment the report job puts into its date line: the current time, or
// whatever a test installed.
std::time_t ReportClockNow();

// Tests: a fixed clock; an empty function restores the real one.
using ReportClock = std::function<std::time_t()>;
void SetReportClockForTests(ReportClock clock);

} // namespace tolvane
