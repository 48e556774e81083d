#include "history/ServiceHistory.h"

#include <ctime>
#include <limits>

#include "common/JsonReader.h"
#include "common/JsonWriter.h"

namespace tolvane {

namespace {

// Indexed by enumerator value when writing and searched by EnumOf when reading, so the order must
// match the enums. Changing a text makes lines already written with the old one undecodable.
constexpr const char* kProgramNames[] = {"window", "command line"};
constexpr const char* kJobNames[] = {"update", "log download", "report"};

template <typename Number>
void IntOrNull(JsonWriter& json, const std::optional<Number>& value)
{
    if (value) {
        json.Int(static_cast<std::int64_t>(*value));
    } else {
        json.Null();
    }
}

void StringOrNull(JsonWriter& json, const std::string& value)
{
    if (value.empty()) {
        json.Null();
    } else {
        json.String(value);
    }
}

template <std::size_t N>
void WriteWords(JsonWriter& json, const std::array<std::optional<std::uint32_t>, N>& words)
{
    // An unread word is written as null instead of being left out, because a word is identified
    // only by its position in the array.
    json.BeginArray();
    for (const std::optional<std::uint32_t>& word : words) {
        IntOrNull(json, word);
    }
    json.EndArray();
}

void WriteVersions(JsonWriter& json, const HistoryVersions& versions)
{
    json.BeginObject().Key("bootloader");
    IntOrNull(json, versions.bootloader);
    json.Key("modules");
    WriteWords(json, versions.modules);
    json.Key("flash");
    WriteWords(json, versions.flash);
    json.EndObject();
}

// A whole number that fits the type, or nothing.
template <typename Number>
std::optional<Number> NumberOf(const JsonValue* value)
{
    // For a 32-bit unsigned type, -1 fails the lower bound and 4294967296 the upper one. The upper
    // bound is compared as unsigned because the maximum of a 64-bit unsigned type does not fit a
    // signed one; the test for a positive value keeps negative numbers from turning into huge ones
    // in that cast.
    if (value == nullptr || value->type != JsonValue::Type::Int ||
        value->integer < static_cast<std::int64_t>(std::numeric_limits<Number>::min()) ||
        (value->integer > 0 && static_cast<std::uint64_t>(value->integer) > std::numeric_limits<Number>::max())) {
        return std::nullopt;
    }
    return static_cast<Number>(value->integer);
}

// Null reads back as an empty string, which is the counterpart of StringOrNull writing an empty
// string as null.
std::string StringOf(const JsonValue* value)
{
    return value != nullptr && value->type == JsonValue::Type::String ? value->string : std::string();
}

template <std::size_t N>
void ReadWords(const JsonValue* array, std::array<std::optional<std::uint32_t>, N>& words)
{
    if (array == nullptr) {
        return;
    }
    // Stops at the shorter of the two: extra entries in the line are ignored, and words without an
    // entry stay unread.
    for (std::size_t i = 0; i < N && i < array->items.size(); ++i) {
        words[i] = NumberOf<std::uint32_t>(&array->items[i]);
    }
}

HistoryVersions ReadVersions(const JsonValue* object)
{
    HistoryVersions versions;
    if (object == nullptr) {
        return versions;
    }
    versions.bootloader = NumberOf<std::uint32_t>(object->Find("bootloader"));
    ReadWords(object->Find("modules"), versions.modules);
    ReadWords(object->Find("flash"), versions.flash);
    return versions;
}

template <typename Enum, std::size_t N>
std::optional<Enum> EnumOf(const JsonValue* value, const char* const (&names)[N])
{
    // A missing or mistyped member becomes an empty text, which matches no name and so gives
    // nothing.
    const std::string text = StringOf(value);
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i]) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

} // namespace

const char* HistoryProgramName(HistoryProgram program) { return kProgramNames[static_cast<std::size_t>(program)]; }
const char* HistoryJobName(HistoryJob job) { return kJobNames[static_cast<std::size_t>(job)]; }

std::string HistoryTime(std::int64_t secondsSinceEpoch)
{
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    char text[32] = "";
    // A time that cannot be broken down or formatted gives an empty string, and
    // DecodeHistoryRecord refuses a record whose time is empty.
    if (::gmtime_r(&seconds, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
        return {};
    }
    return text;
}

void WriteHistoryRecordMembers(JsonWriter& json, const HistoryRecord& record)
{
    json.Key("time").String(record.time)
        .Key("program").String(HistoryProgramName(record.program))
        .Key("job").String(HistoryJobName(record.job))
        .Key("serial");
    IntOrNull(json, record.serial);
    json.Key("hw_revision");
    IntOrNull(json, record.hwRevision);
    json.Key("before");
    WriteVersions(json, record.before);
    json.Key("after");
    WriteVersions(json, record.after);
    switch (record.job) {
    case HistoryJob::Update:
        json.Key("files").BeginArray();
        for (const HistoryFile& file : record.files) {
            json.BeginObject()
                .Key("target").String(file.target)
                .Key("name").String(file.name)
                .Key("size").Int(static_cast<std::int64_t>(file.size))
                .Key("checksum").Int(file.checksum);
            if (!file.signer.empty()) {
                json.Key("signer").String(file.signer);
            }
            json.EndObject();
        }
        json.EndArray().Key("completed").BeginArray();
        for (const std::string& done : record.completed) {
            json.String(done);
        }
        json.EndArray();
        break;
    case HistoryJob::LogDownload:
        json.Key("log_file");
        StringOrNull(json, record.logFile);
        json.Key("bytes");
        IntOrNull(json, record.logBytes);
        break;
    case HistoryJob::Report:
        json.Key("report");
        StringOrNull(json, record.reportPath);
        break;
    }
    json.Key("outcome").String(record.outcome).Key("step");
    StringOrNull(json, record.step);
    json.Key("reason");
    StringOrNull(json, record.reason);
}

std::string EncodeHistoryRecord(const HistoryRecord& record)
{
    JsonWriter json;
    json.BeginDocument();
    WriteHistoryRecordMembers(json, record);
    json.EndObject();
    return json.Text();
}

std::optional<HistoryRecord> DecodeHistoryRecord(std::string_view line)
{
    const std::optional<JsonValue> json = ParseJson(line);
    if (!json || json->type != JsonValue::Type::Object) {
        return std::nullopt;
    }
    // Records written before the layout had a number are of layout 1; a later
    // layout may mean other things by the same members.
    if (const JsonValue* format = json->Find(kFormatVersionKey);
        format != nullptr && NumberOf<std::int64_t>(format) != kJsonFormatVersion) {
        return std::nullopt;
    }
    const std::optional<HistoryProgram> program = EnumOf<HistoryProgram>(json->Find("program"), kProgramNames);
    const std::optional<HistoryJob> job = EnumOf<HistoryJob>(json->Find("job"), kJobNames);
    HistoryRecord record;
    record.time = StringOf(json->Find("time"));
    record.outcome = StringOf(json->Find("outcome"));
    if (!program || !job || record.time.empty() || record.outcome.empty()) {
        return std::nullopt;
    }
    record.program = *program;
    record.job = *job;
    record.serial = NumberOf<std::int32_t>(json->Find("serial"));
    record.hwRevision = NumberOf<std::uint32_t>(json->Find("hw_revision"));
    record.before = ReadVersions(json->Find("before"));
    record.after = ReadVersions(json->Find("after"));
    if (const JsonValue* files = json->Find("files")) {
        for (const JsonValue& file : files->items) {
            record.files.push_back({StringOf(file.Find("target")), StringOf(file.Find("name")),
                                    NumberOf<std::uint64_t>(file.Find("size")).value_or(0),
                                    NumberOf<std::uint32_t>(file.Find("checksum")).value_or(0),
                                    StringOf(file.Find("signer"))});
        }
    }
    if (const JsonValue* completed = json->Find("completed")) {
        for (const JsonValue& done : completed->items) {
            record.completed.push_back(StringOf(&done));
        }
    }
    record.logFile = StringOf(json->Find("log_file"));
    record.logBytes = NumberOf<std::uint64_t>(json->Find("bytes"));
    record.reportPath = StringOf(json->Find("report"));
    record.step = StringOf(json->Find("step"));
    record.reason = StringOf(json->Find("reason"));
    return record;
}

} // namespace tolvane
