// A line of the service history, which its owner may edit: whatever the bytes,
// reading it stays inside them, and a line read as a record is written back
// as one that reads the same and opens with the format version.
//
// Input: one line of history.jsonl.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/JsonWriter.h"
#include "history/ServiceHistory.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::optional<tolvane::HistoryRecord> record = tolvane::DecodeHistoryRecord(line);
    if (!record) {
        return 0;
    }
    const std::string written = tolvane::EncodeHistoryRecord(*record);
    Require(written.starts_with(std::string("{\"") + tolvane::kFormatVersionKey + "\":1,"));
    Require(written.find('\n') == std::string::npos);
    const std::optional<tolvane::HistoryRecord> again = tolvane::DecodeHistoryRecord(written);
    Require(again.has_value());
    // Bytes that are not UTF-8 travel as \\udcNN and come back as the same bytes.
    Require(tolvane::EncodeHistoryRecord(*again) == written);
    return 0;
}
