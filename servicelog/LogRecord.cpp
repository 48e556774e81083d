/*
 * Steps through the log by each record's own length field and copies matching bodies into the
 * caller's string, giving up at the first length that cannot be followed.
 */
#include "servicelog/LogRecord.h"

namespace tolvane {

namespace {
constexpr unsigned kBitsPerByte = 8;
} // namespace

RecordWalkOutcome AppendReportTextBodies(std::span<const std::uint8_t> log, std::string& text,
                                         const std::function<bool()>& keepRunning)
{
    std::size_t offset = 0;
    while (offset < log.size()) {
        const std::size_t remaining = log.size() - offset;
        if (remaining < kRecordLengthFieldsEnd) {
            break;
        }
        const std::uint8_t* record = log.data() + offset;
        const std::size_t headerLength = record[kRecordHeaderLengthByte];
        // Bytes 0x2C 0x01 give 0x2C | 0x01 << 8 = 300.
        const std::size_t recordLength = static_cast<std::size_t>(record[kRecordLengthByte]) |
                                         static_cast<std::size_t>(record[kRecordLengthByte + 1]) << kBitsPerByte;
        // A zero length would leave offset unmoved and loop forever. Bodies appended from earlier
        // records stay in text.
        if (recordLength == 0 || recordLength > remaining) {
            break;
        }
        // recordLength > headerLength >= 6 keeps the kind bytes and the body inside the record.
        if (headerLength >= kReportTextMinHeaderLength && recordLength > headerLength &&
            record[kRecordKindByte] == kReportTextKind && record[kRecordSubkindByte] == kReportTextSubkind) {
            text.append(reinterpret_cast<const char*>(record + headerLength), recordLength - headerLength);
        }
        // Records of other kinds, or with no body, are stepped over by the same length.
        offset += recordLength;
        if (!keepRunning()) {
            return RecordWalkOutcome::Stopped;
        }
    }
    return RecordWalkOutcome::Finished;
}

} // namespace tolvane
