#include "cli/HistoryReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "history/HistoryRecords.h"
#include "common/ImageSlot.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "common/JsonWriter.h"

namespace tolvane::cli {

namespace {

constexpr int kTimeWidth = 20;
constexpr int kProgramWidth = 12;
constexpr int kSerialWidth = 11;
constexpr int kHwWidth = 3;
constexpr int kJobWidth = 12;
constexpr int kOutcomeWidth = 7;
constexpr const char* kBenchHeading = N_("BENCH");

// The records' words that are for the reader (program, job, outcome), said
// in the technician's language in the table; the JSON keeps them as
// written. Anything else a record holds is shown as it is.
constexpr const char* kRecordWords[] = {N_("window"), N_("command line"), N_("update"), N_("log download"),
                                        N_("report"), N_("done"), N_("failed"), N_("stopped"), N_("refused")};

std::string ReaderWord(std::string_view word)
{
    for (const char* known : kRecordWords) {
        if (word == known) {
            return Tr(known);
        }
    }
    return EscapedText(word);
}

// The width of a column: its heading's and its widest value's, at least `least`.
std::size_t ColumnWidth(std::size_t least, const std::string& heading, const std::vector<std::string>& values)
{
    std::size_t width = std::max(least, heading.size());
    for (const std::string& value : values) {
        width = std::max(width, value.size());
    }
    return width;
}

std::string OrUnknown(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : std::string(Tr(kUnknownText));
}

// Takes an optional of any integer type that fits, so that OrUnknown needs one version only; an
// unset value stays unset.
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
        // Slot and array index run side by side: the name of slot kFirstFlashSlot + 2 leads to
        // flash[2].
        if (target == HistoryTarget(kFirstFlashSlot + j)) {
            return versions.flash[j];
        }
    }
    // Also the way out for the program and for unknown names; Details then shows the target
    // without versions.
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
        text = text.empty() ? std::string(Tr("nothing went over in full")) : FillIn(Tr("sent {1}"), {text});
        break;
    case HistoryJob::LogDownload:
        if (record.logBytes == 0u) {
            text = Tr("the tester's log was empty");
            break;
        }
        text = record.logBytes ? FillIn(Tr("{1} bytes to {2}"), {std::to_string(*record.logBytes), record.logFile})
                               : FillIn(Tr("to {1}"), {record.logFile});
        break;
    case HistoryJob::Report:
        text = record.reportPath.empty() ? std::string(Tr("no report written")) : record.reportPath;
        break;
    }
    // The record's own words for its step and reason.
    if (!record.step.empty() || !record.reason.empty()) {
        text += "; " + record.step + (record.step.empty() || record.reason.empty() ? "" : ": ") + record.reason;
    }
    return text;
}

// The widths of the columns whose words are translated.
struct WordWidths {
    int program = kProgramWidth;
    int job = kJobWidth;
    int outcome = kOutcomeWidth;
};

// bench: the bench column's text, padded to benchWidth; no column when that is 0.
std::string Line(const std::string& time, const std::string& bench, std::size_t benchWidth,
                 const std::string& program, const std::string& serial, const std::string& hw, const std::string& job,
                 const std::string& outcome, const std::string& details, const WordWidths& widths)
{
    char head[160];
    std::snprintf(head, sizeof head, "%-*s %-*s %-*s %-*s %-*s ", widths.program, program.c_str(), kSerialWidth,
                  serial.c_str(), kHwWidth, hw.c_str(), widths.job, job.c_str(), widths.outcome, outcome.c_str());
    std::string line = time + std::string(kTimeWidth + 1 - std::min<std::size_t>(time.size(), kTimeWidth), ' ');
    if (benchWidth != 0) {
        line += bench + std::string(benchWidth + 1 - std::min(bench.size(), benchWidth), ' ');
    }
    line += head + details;
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line + "\n";
}

// benches: nothing, or the bench of each record (a column after the time).
std::string Table(const std::vector<HistoryRecord>& records, const std::vector<std::string>* benches)
{
    if (records.empty()) {
        return std::string(Tr("No records in the service history.")) + "\n";
    }
    std::vector<std::string> shown;
    std::size_t benchWidth = 0;
    if (benches != nullptr) {
        // A host name from a journal file is whatever its sender said.
        benchWidth = std::strlen(Tr(kBenchHeading));
        for (const std::string& bench : *benches) {
            shown.push_back(bench.empty() ? std::string(Tr(kUnknownText)) : EscapedText(bench));
            benchWidth = std::max(benchWidth, shown.back().size());
        }
    }
    // The file is anyone's to edit: its texts are printed escaped.
    std::vector<std::string> programs, jobs, outcomes;
    for (const HistoryRecord& record : records) {
        programs.push_back(ReaderWord(HistoryProgramName(record.program)));
        jobs.push_back(ReaderWord(HistoryJobName(record.job)));
        outcomes.push_back(ReaderWord(record.outcome));
    }
    const WordWidths widths{static_cast<int>(ColumnWidth(kProgramWidth, Tr("PROGRAM"), programs)),
                            static_cast<int>(ColumnWidth(kJobWidth, Tr("JOB"), jobs)),
                            static_cast<int>(ColumnWidth(kOutcomeWidth, Tr("OUTCOME"), outcomes))};
    std::string out = Line(Tr("TIME (UTC)"), Tr(kBenchHeading), benchWidth, Tr("PROGRAM"), Tr("SERIAL"), "HW",
                           Tr("JOB"), Tr("OUTCOME"), Tr("DETAILS"), widths);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const HistoryRecord& record = records[i];
        out += Line(EscapedText(record.time), i < shown.size() ? shown[i] : std::string(), benchWidth, programs[i],
                    OrUnknown(Widen(record.serial)), OrUnknown(Widen(record.hwRevision)), jobs[i], outcomes[i],
                    EscapedText(Details(record)), widths);
    }
    return out;
}

// {"format_version":1,"records":[ on the first line, then a record a line as
// the history file holds it, then ]} on the last.
std::string Json(const std::vector<HistoryRecord>& records, const std::vector<std::string>* benches)
{
    std::string out = JsonWriter().BeginDocument().Key(kHistoryRecordsKey).Text();
    out += "[\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string line = EncodeHistoryRecord(records[i]);
        if (benches != nullptr && i < benches->size() && !line.empty()) {
            // The record's members as the file holds them, then the bench.
            line.pop_back();
            line += ",\"bench\":" + ((*benches)[i].empty() ? std::string("null") : JsonString((*benches)[i])) + "}";
        }
        out += line + (i + 1 < records.size() ? ",\n" : "\n");
    }
    return out + "]}\n";
}

} // namespace

std::string FormatHistoryText(const std::vector<HistoryRecord>& records) { return Table(records, nullptr); }

std::string FormatHistoryJson(const std::vector<HistoryRecord>& records) { return Json(records, nullptr); }

std::string FormatBenchHistoryText(const std::vector<HistoryRecord>& records, const std::vector<std::string>& benches)
{
    return Table(records, &benches);
}

std::string FormatBenchHistoryJson(const std::vector<HistoryRecord>& records, const std::vector<std::string>& benches)
{
    return Json(records, &benches);
}

} // namespace tolvane::cli
