/*
 * Formats a moment as the report's opening line and picks which clock supplies that moment.
 */
#include "servicelog/ReportDate.h"

#include <locale.h>
#include <time.h>

#include <array>

namespace tolvane {

namespace {

constexpr const char* kDateFormat = "%d.%m.%Y    %X";
// ApplyReportReplacements later turns each CR into CR LF, so the date is followed by two blank
// lines.
constexpr const char* kDateLineEnd = "\r\r\r";
constexpr std::size_t kDateTextCapacity = 64;

// The window toolkit may switch the process locale; the report always uses the
// C locale's forms (24-hour clock).
locale_t CLocale()
{
    // Created once, on first use, and kept for the life of the process; a failed creation leaves
    // null, which the caller checks.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::string ReportDateLine(std::time_t when)
{
    std::tm local{};
    std::array<char, kDateTextCapacity> date{};
    std::size_t length = 0;
    // If the conversion fails, length stays 0 and the line consists of the three CRs alone.
    if (localtime_r(&when, &local) != nullptr) {
        const locale_t c = CLocale();
        length = c != static_cast<locale_t>(nullptr) ? strftime_l(date.data(), date.size(), kDateFormat, &local, c)
                                                     : std::strftime(date.data(), date.size(), kDateFormat, &local);
    }
    return std::string(date.data(), length) + kDateLineEnd;
}

std::time_t ReportClockNow(const RunContext& run) { return run.reportClock ? run.reportClock() : std::time(nullptr); }

} // namespace tolvane
