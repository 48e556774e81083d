// The service report's record walk over arbitrary log bytes, checked against a
// plain reading of the record layout, then the report text built from them
// (replacement list included). The log sits in a buffer of exactly its size.
//
// Input: after how many records to stop (0: never), then the log.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "servicelog/LogRecord.h"
#include "servicelog/ReportText.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

struct Walk {
    std::string text;
    std::size_t records = 0;
};

// The layout read as plainly as possible: H, L (low byte first), kind, subkind, body H..L.
Walk ReferenceWalk(const std::vector<std::uint8_t>& log, std::size_t stopAfter)
{
    Walk walk;
    std::size_t at = 0;
    while (at + 3 <= log.size()) {
        const std::size_t h = log[at];
        const std::size_t l = log[at + 1] + 256u * log[at + 2];
        if (l == 0 || at + l > log.size()) {
            break;
        }
        if (h >= 6 && l > h && log[at + 3] == 4 && log[at + 4] == 7) {
            walk.text.append(log.begin() + static_cast<std::ptrdiff_t>(at + h),
                             log.begin() + static_cast<std::ptrdiff_t>(at + l));
        }
        at += l;
        ++walk.records;
        if (walk.records == stopAfter) {
            break;
        }
    }
    return walk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tolvane::fuzz::FuzzInput input(data, size);
    const std::size_t stopAfter = input.Byte();
    const std::span<const std::uint8_t> rest = input.Rest();
    const std::vector<std::uint8_t> log(rest.begin(), rest.end());

    std::string text;
    std::size_t records = 0;
    const auto outcome = tolvane::AppendReportTextBodies(log, text, [&] { return ++records != stopAfter; });
    const Walk expected = ReferenceWalk(log, stopAfter);
    Require(text == expected.text);
    Require(records == expected.records);
    Require((outcome == tolvane::RecordWalkOutcome::Stopped) == (stopAfter != 0 && records == stopAfter));

    // The whole report text: date line, template, bodies, replacements.
    const auto report = tolvane::BuildReportText("Datum: 01.01.2026\r", "Vorlage |a\xE1~\r", log, [] { return true; });
    Require(report.has_value());
    Require(report->size() >= expected.text.size());
    return 0;
}
