#pragma once
// One entry of the service history: what a job did to which tester, from the
// window or the command line. Encoded as one JSON object on one line, opening
// with "format_version": 1, and read back from it (a line without that member
// is of layout 1, one with another number is not a record); the file handling is in history/HistoryFile.h. Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/JsonWriter.h"
#include "common/VersionSet.h"

namespace tolvane {

// The version of the record's layout, written with every record so a reader
// can tell layouts apart: that of every JSON document the programs write.
inline constexpr int kHistoryFormatVersion = static_cast<int>(kJsonFormatVersion);

// The outcome of a job that did all it was asked to.
inline constexpr const char* kOutcomeDone = "done";

enum class HistoryProgram { Window, CommandLine };
enum class HistoryJob { Update, LogDownload, Report };

// A tester's versions in hundredths; nothing where it was not read.
struct HistoryVersions {
    std::optional<std::uint32_t> bootloader;
    std::array<std::optional<std::uint32_t>, kProgramModuleCount> modules;
    std::array<std::optional<std::uint32_t>, kFlashModuleCount> flash;
    friend bool operator==(const HistoryVersions&, const HistoryVersions&) = default;
};

// An image file sent in an update pass.
struct HistoryFile {
    std::string target;  // "bootloader", "program", "flash.fls"
    std::string name;    // the file's path
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;  // the file's checksum word (its last four bytes)
    std::string signer;          // who signed the bytes sent; empty where the folder asked for no signatures
    friend bool operator==(const HistoryFile&, const HistoryFile&) = default;
};

struct HistoryRecord {
    std::string time;  // UTC, ISO 8601: "2026-12-16T08:30:00Z"
    HistoryProgram program = HistoryProgram::CommandLine;
    HistoryJob job = HistoryJob::Update;
    std::optional<std::int32_t> serial;     // as "status" shows it
    std::optional<std::uint32_t> hwRevision;
    HistoryVersions before;
    HistoryVersions after;
    // Update: the files sent and what went over in full ("bootloader",
    // "program", "flash.fls", ...).
    std::vector<HistoryFile> files;
    std::vector<std::string> completed;
    // Log download: the file the log went into and its bytes.
    std::string logFile;
    std::optional<std::uint64_t> logBytes;
    // Report: its path.
    std::string reportPath;
    // kOutcomeDone, "failed", "stopped" or "refused"; for the last three the step
    // that failed and why, when known.
    std::string outcome;
    std::string step;
    std::string reason;
    friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;
};

// The record as one line of JSON, without a line end.
std::string EncodeHistoryRecord(const HistoryRecord& record);
// Its members after "format_version", into an object the caller opened (a
// document that carries a record's members among its own).
void WriteHistoryRecordMembers(JsonWriter& json, const HistoryRecord& record);

// The record a line holds; nothing when the line is not one.
std::optional<HistoryRecord> DecodeHistoryRecord(std::string_view line);

// "2026-12-16T08:30:00Z" for seconds since the epoch.
std::string HistoryTime(std::int64_t secondsSinceEpoch);

const char* HistoryProgramName(HistoryProgram program);  // "window", "command line"
const char* HistoryJobName(HistoryJob job);              // "update", "log download", "report"

} // namespace tolvane
