#include "history/HistoryJournalReader.h"

#include <optional>
#include <string_view>
#include <system_error>

#include <systemd/sd-journal.h>

#include "common/SystemReason.h"
#include "history/HistoryJournal.h"

namespace tolvane {

namespace {

std::string Reason(int negativeErrno) { return SystemReason(-negativeErrno); }

// The value of a field of the current entry; nothing when it has none.
std::optional<std::string> FieldValue(sd_journal* journal, const char* name)
{
    const void* data = nullptr;
    std::size_t length = 0;
    if (sd_journal_get_data(journal, name, &data, &length) < 0) {
        return std::nullopt;
    }
    // The data is "NAME=value"; libsystemd guarantees the name and '='.
    const std::string_view field(static_cast<const char*>(data), length);
    const std::size_t equals = field.find('=');
    // Only the first '=' splits, so "TOLVANE_RECORD=a=b" gives "a=b". The value is copied because
    // libsystemd's buffer is good only until the next read on this journal.
    return equals == std::string_view::npos ? std::string() : std::string(field.substr(equals + 1));
}

// Opens the journal the source names; a negative errno when it cannot.
int Open(const JournalSource& source, sd_journal** journal)
{
    // A folder wins when both folder and files are set; SourceName tests in the same order, so an
    // error names the source that was tried.
    if (!source.directory.empty()) {
        return sd_journal_open_directory(journal, source.directory.c_str(), 0);
    }
    if (!source.files.empty()) {
        std::vector<const char*> paths;
        for (const std::filesystem::path& file : source.files) {
            paths.push_back(file.c_str());
        }
        // libsystemd finds the end of the list by this null pointer. The other pointers borrow
        // from source.files, which outlives the call.
        paths.push_back(nullptr);
        return sd_journal_open_files(journal, paths.data(), 0);
    }
    return sd_journal_open(journal, SD_JOURNAL_LOCAL_ONLY);
}

std::string SourceName(const JournalSource& source)
{
    if (!source.directory.empty()) {
        return "the journal in " + source.directory.string();
    }
    if (source.files.size() == 1) {
        return "the journal file " + source.files.front().string();
    }
    return source.files.empty() ? "this machine's journal" : "the journal files";
}

} // namespace

JournalRecords ReadJournalRecords(const JournalSource& source)
{
    JournalRecords records;
    sd_journal* journal = nullptr;
    if (const int opened = Open(source, &journal); opened < 0) {
        records.error = "cannot open " + SourceName(source) + ": " + Reason(opened);
        return records;
    }
    if (source.directory.empty() && source.files.empty()) {
        records.unreadable = FindUnreadableJournalFiles(LocalJournalFolders());
    }
    const std::string match = std::string(kJournalMessageIdField) + "=" + kHistoryMessageId;
    int result = sd_journal_set_data_threshold(journal, kJournalRecordMaxBytes);
    if (result >= 0) {
        result = sd_journal_add_match(journal, match.data(), match.size());
    }
    while (result >= 0 && (result = sd_journal_next(journal)) > 0) {
        std::optional<std::string> line = FieldValue(journal, kJournalRecordField);
        if (!line) {
            ++records.withoutRecord;
            continue;
        }
        JournalRecordEntry entry;
        entry.line = std::move(*line);
        entry.bench = FieldValue(journal, kJournalHostField).value_or(std::string());
        sd_journal_get_realtime_usec(journal, &entry.realtimeMicroseconds);
        records.entries.push_back(std::move(entry));
    }
    if (result < 0) {
        records.error = "cannot read " + SourceName(source) + ": " + Reason(result);
    }
    sd_journal_close(journal);
    return records;
}

} // namespace tolvane
