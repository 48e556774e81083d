/*
 * Joins the parts of a report in their final order and then converts the whole text at once.
 */
#include "servicelog/ReportText.h"

#include "servicelog/LogRecord.h"
#include "servicelog/ReportReplacements.h"

namespace tolvane {

std::optional<std::string> BuildReportText(std::string_view dateLine, std::string_view templateText,
                                           std::span<const std::uint8_t> log,
                                           const std::function<bool()>& keepRunning)
{
    std::string text;
    // Bodies are parts of log, so the appends below fit in this reservation.
    text.reserve(dateLine.size() + templateText.size() + log.size());
    text.append(dateLine);
    text.append(templateText);
    if (AppendReportTextBodies(log, text, keepRunning) == RecordWalkOutcome::Stopped) {
        return std::nullopt;
    }
    // The template is converted too: a CR LF in it comes out as CR LF LF.
    ApplyReportReplacements(text);
    return text;
}

} // namespace tolvane
