#include "history/HistoryJournal.h"

#include <cerrno>
#include <system_error>

#include <syslog.h>

#include "common/SystemReason.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "history/HistoryJournalSocket.h"

namespace tolvane {

namespace {

// What syslog calls the program: the window's and the command line's names.
constexpr const char* kWindowIdentifier = "tolvane";
constexpr const char* kCommandLineIdentifier = "tolvane-cli";
// Where a version list has a word that was not read.
constexpr const char* kNotRead = "-";

std::string NumberOrUnknown(const auto& value) { return value ? std::to_string(*value) : std::string("unknown"); }

// "update failed for tester 4711 (HW 6), sent bootloader: FlashData for flash.bmw: no reply in time"
std::string Message(const HistoryRecord& record)
{
    std::string message = std::string(HistoryJobName(record.job)) + " " + record.outcome + " for tester " +
                          NumberOrUnknown(record.serial) + " (HW " + NumberOrUnknown(record.hwRevision) + ")";
    for (std::size_t i = 0; i < record.completed.size(); ++i) {
        message += (i == 0 ? ", sent " : ", ") + record.completed[i];
    }
    if (!record.step.empty()) {
        message += ": " + record.step;
    }
    if (!record.reason.empty()) {
        message += ": " + record.reason;
    }
    // A file name with a line end in a reason must not break the line.
    return EscapedText(message);
}

template <std::size_t N>
std::string VersionList(const std::array<std::optional<std::uint32_t>, N>& words)
{
    std::string list;
    for (const std::optional<std::uint32_t>& word : words) {
        if (!list.empty()) {
            list += ' ';
        }
        list += word ? FormatVersion(*word) : std::string(kNotRead);
    }
    return list;
}

// TOLVANE_BOOTLOADER_<WHEN> (left out when not read), TOLVANE_PROGRAM_<WHEN>
// and TOLVANE_FLASH_<WHEN>: versions as the panel shows them, in slot order.
void AddVersions(JournalFields& fields, const HistoryVersions& versions, const std::string& when)
{
    if (versions.bootloader) {
        fields.push_back({"TOLVANE_BOOTLOADER_" + when, FormatVersion(*versions.bootloader)});
    }
    fields.push_back({"TOLVANE_PROGRAM_" + when, VersionList(versions.modules)});
    fields.push_back({"TOLVANE_FLASH_" + when, VersionList(versions.flash)});
}

} // namespace

JournalFields HistoryJournalFields(const HistoryRecord& record, std::string_view line)
{
    const bool done = record.outcome == kOutcomeDone;
    JournalFields fields = {
        {kJournalMessageIdField, kHistoryMessageId},
        {"MESSAGE", Message(record)},
        {"PRIORITY", std::to_string(done ? LOG_INFO : LOG_WARNING)},
        {"SYSLOG_IDENTIFIER",
         record.program == HistoryProgram::Window ? kWindowIdentifier : kCommandLineIdentifier},
        {"TOLVANE_FORMAT_VERSION", std::to_string(kHistoryFormatVersion)},
        {"TOLVANE_JOB", HistoryJobName(record.job)},
        {"TOLVANE_RESULT", record.outcome},
    };
    if (record.serial) {
        fields.push_back({"TOLVANE_SERIAL", std::to_string(*record.serial)});
    }
    if (record.hwRevision) {
        fields.push_back({"TOLVANE_HW_REVISION", std::to_string(*record.hwRevision)});
    }
    AddVersions(fields, record.before, "BEFORE");
    AddVersions(fields, record.after, "AFTER");
    fields.push_back({kJournalRecordField, std::string(line)});
    return fields;
}

int SendToSystemJournal(const JournalFields& fields)
{
    return SendThroughJournalSocket(fields, kJournalSocketPath, kJournalSendWait);
}

std::string HistoryJournal::Send(const HistoryRecord& record, std::string_view line)
{
    const int result = send_(HistoryJournalFields(record, line));
    // A socket left behind by a journal that is gone: no journal either.
    if (result >= 0 || result == -ECONNREFUSED || failureSaid_.exchange(true)) {
        return {};
    }
    return "the service record was not sent to the journal: " + SystemReason(-result);
}

} // namespace tolvane
