/*
 * Runs the table's steps one after another, each working on the previous step's output.
 */
#include "servicelog/ReportReplacements.h"

#include "servicelog/ReplaceAll.h"

namespace tolvane {

void ApplyReportReplacements(std::string& text)
{
    for (const ReportReplacement& step : kReportReplacements) {
        ReplaceAll(text, step.pattern, step.replacement);
    }
}

} // namespace tolvane
