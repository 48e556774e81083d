#pragma once
// LogRecord: the unit of the tester's service log, and the walk that collects
// the bodies of its report text records.
//
// A record: byte 0 header length H, bytes 1-2 record length L (low byte
// first, from the record's start to the next record's), byte 3 kind and byte 4
// subkind (header fields only when H is above 3 and 4), body from H to L.
// A report text record has H >= 6, kind 4, subkind 7; its L - H body bytes are
// report text.
//
// Pure; any thread (the stop test is the caller's).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tolvane {

inline constexpr std::size_t kRecordHeaderLengthByte = 0;
inline constexpr std::size_t kRecordLengthByte = 1;  // 16-bit, low byte first
inline constexpr std::size_t kRecordKindByte = 3;
inline constexpr std::size_t kRecordSubkindByte = 4;
inline constexpr std::size_t kRecordLengthFieldsEnd = 3;  // H and L are the bytes before this
inline constexpr std::uint8_t kReportTextMinHeaderLength = 6;
inline constexpr std::uint8_t kReportTextKind = 4;
inline constexpr std::uint8_t kReportTextSubkind = 7;

enum class RecordWalkOutcome { Finished, Stopped };

// Walks the records laid end to end from offset 0 and appends the body of each
// report text record to text, zero bytes included. After every record it asks
// keepRunning; false ends the walk as Stopped.
// Untrusted bytes: the walk never reads past log and always advances. A record
// whose length fields do not fit, whose length is 0, or which reaches past the
// end of log ends the walk (as Finished) without adding anything of it.
RecordWalkOutcome AppendReportTextBodies(std::span<const std::uint8_t> log, std::string& text,
                                         const std::function<bool()>& keepRunning);

} // namespace tolvane
