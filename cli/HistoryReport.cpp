#include "cli/HistoryReport.h"

#include <cstdio>

#include "history/HistoryRecords.h"
#include "common/ImageSlot.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"

namespace tolvane::cli {

namespace {

constexpr int kTimeWidth = 20;
constexpr int kProgramWidth = 12;
constexpr int kSerialWidth = 11;
constexpr int kHwWidth = 3;
constexpr int kJobWidth = 12;
constexpr int kOutcomeWidth = 7;

std::string OrUnknown(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : std::string(kUnknownText);
}

std::optional<std::int64_t> Widen(const auto& value)
{
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

// The tester's version of an update target before and after, where known.
std::optional<std::uint32_t> TargetWord(const HistoryVersions& versions, const std::string& target)
{
    if (target == HistoryTarget(kBootloaderSlot)) {
        return versions.bootloader;
    }
    // The program's sixteen words are not shown here.
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        if (target == HistoryTarget(kFirstFlashSlot + j)) {
            return versions.flash[j];
        }
    }
    return std::nullopt;
}

std::string Details(const HistoryRecord& record)
{
    std::string text;
    switch (record.job) {
    case HistoryJob::Update:
        for (const std::string& target : record.completed) {
            text += (text.empty() ? "" : ", ") + target;
            const std::optional<std::uint32_t> before = TargetWord(record.before, target);
            const std::optional<std::uint32_t> after = TargetWord(record.after, target);
            if (before && after) {
                // Piece by piece: GCC 12 at -O3 misreads `" " + std::string` (-Wrestrict).
                text += ' ';
                text += FormatVersion(*before);
                text += " -> ";
                text += FormatVersion(*after);
            }
        }
        text = text.empty() ? "nothing went over in full" : "sent " + text;
        break;
    case HistoryJob::LogDownload:
        if (record.logBytes == 0u) {
            text = "the tester's log was empty";
            break;
        }
        text = (record.logBytes ? std::to_string(*record.logBytes) + " bytes to " : std::string("to ")) +
               record.logFile;
        break;
    case HistoryJob::Report:
        text = record.reportPath.empty() ? "no report written" : record.reportPath;
        break;
    }
    if (!record.step.empty() || !record.reason.empty()) {
        text += "; " + record.step + (record.step.empty() || record.reason.empty() ? "" : ": ") + record.reason;
    }
    return text;
}

std::string Line(const std::string& time, const std::string& program, const std::string& serial,
                 const std::string& hw, const std::string& job, const std::string& outcome, const std::string& details)
{
    char head[160];
    std::snprintf(head, sizeof head, "%-*s %-*s %-*s %-*s %-*s %-*s ", kTimeWidth, time.c_str(), kProgramWidth,
                  program.c_str(), kSerialWidth, serial.c_str(), kHwWidth, hw.c_str(), kJobWidth, job.c_str(),
                  kOutcomeWidth, outcome.c_str());
    std::string line = head + details;
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line + "\n";
}

} // namespace

std::string FormatHistoryText(const std::vector<HistoryRecord>& records)
{
    if (records.empty()) {
        return "No records in the service history.\n";
    }
    std::string out = Line("TIME (UTC)", "PROGRAM", "SERIAL", "HW", "JOB", "OUTCOME", "DETAILS");
    for (const HistoryRecord& record : records) {
        // The file is anyone's to edit: its texts are printed escaped.
        out += Line(EscapedText(record.time), HistoryProgramName(record.program), OrUnknown(Widen(record.serial)),
                    OrUnknown(Widen(record.hwRevision)), HistoryJobName(record.job), EscapedText(record.outcome),
                    EscapedText(Details(record)));
    }
    return out;
}

std::string FormatHistoryJson(const std::vector<HistoryRecord>& records)
{
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += (i == 0 ? "" : ",\n") + EncodeHistoryRecord(records[i]);
    }
    return out + "]\n";
}

} // namespace tolvane::cli
