#include "cli/JournalHistoryCommand.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "service/MessageCatalogues.h"
#include "common/SystemReason.h"
#include "common/Translatable.h"
#include "history/HistoryJournalReader.h"
#include "history/ServiceHistory.h"
#include "cli/HistoryCommand.h"
#include "cli/HistoryReport.h"

namespace tolvane::cli {

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";

struct BenchRecord {
    HistoryRecord record;
    std::string bench;
    std::uint64_t realtimeMicroseconds = 0;
};

JournalSource SourceOf(const CliCommand& command)
{
    JournalSource source;
    source.directory = command.journalDirectory;
    source.files.assign(command.journalFiles.begin(), command.journalFiles.end());
    return source;
}

// One line: how much of this machine's journal was left out, why, and who may
// read it. A folder that could not be listed counts apart: how many files it
// holds is not known.
std::string UnreadableNote(const UnreadableJournalFiles& unreadable)
{
    std::vector<std::string> parts;
    if (unreadable.files != 0) {
        parts.push_back(
            FillIn(TrPlural("{1} journal file", "{1} journal files", static_cast<unsigned long>(unreadable.files)),
                   {std::to_string(unreadable.files)}));
    }
    if (unreadable.folders != 0) {
        parts.push_back(FillIn(TrPlural("{1} journal folder", "{1} journal folders",
                                        static_cast<unsigned long>(unreadable.folders)),
                               {std::to_string(unreadable.folders)}));
    }
    const std::string what = parts.size() == 2 ? FillIn(Tr("{1} and {2}"), {parts[0], parts[1]}) : parts.front();
    return FillIn(TrPlural("history: {1} of this machine could not be read ({2}); the records in it are not shown; "
                           "members of the group systemd-journal may read it",
                           "history: {1} of this machine could not be read ({2}); the records in them are not shown; "
                           "members of the group systemd-journal may read them",
                           static_cast<unsigned long>(unreadable.files + unreadable.folders)),
                  {what, TranslatedSystemReason(SystemReason(unreadable.error))});
}

} // namespace

int RunJournalHistoryCommand(const CliCommand& command, const CliSystem& system)
{
    const JournalSource source = SourceOf(command);
    const JournalRecords read = system.readJournal ? system.readJournal(source) : ReadJournalRecords(source);
    if (!read.error.empty()) {
        system.err(kPrefix + FillIn(Tr("history: {1}"), {read.error}) + "\n");
        return kExitFailed;
    }
    std::vector<BenchRecord> kept;
    std::size_t skipped = read.withoutRecord;
    for (const JournalRecordEntry& entry : read.entries) {
        std::optional<HistoryRecord> record = DecodeHistoryRecord(entry.line);
        if (!record) {
            ++skipped;
        } else if (HistoryRecordWanted(command, *record)) {
            kept.push_back({std::move(*record), entry.bench, entry.realtimeMicroseconds});
        }
    }
    if (skipped != 0) {
        system.err(kPrefix +
                   FillIn(TrPlural("history: {1} journal entry is not a record; skipped",
                                   "history: {1} journal entries are not records; skipped",
                                   static_cast<unsigned long>(skipped)),
                          {std::to_string(skipped)}) +
                   "\n");
    }
    // Not a failure: what could be read is shown, and the gap is said.
    if (read.unreadable.Any()) {
        system.err(kPrefix + UnreadableNote(read.unreadable) + "\n");
    }
    // The records' own times (whole seconds, UTC) first; the journal's clock
    // orders the records of one second.
    std::stable_sort(kept.begin(), kept.end(), [](const BenchRecord& a, const BenchRecord& b) {
        return std::tie(a.record.time, a.realtimeMicroseconds) < std::tie(b.record.time, b.realtimeMicroseconds);
    });
    std::vector<HistoryRecord> records;
    std::vector<std::string> benches;
    for (BenchRecord& one : kept) {
        records.push_back(std::move(one.record));
        benches.push_back(std::move(one.bench));
    }
    system.out(command.json ? FormatBenchHistoryJson(records, benches) : FormatBenchHistoryText(records, benches));
    return kExitDone;
}

} // namespace tolvane::cli
