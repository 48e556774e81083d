#include "cli/JournalHistoryCommand.h"

#include <algorithm>
#include <tuple>

#include "app/MessageCatalogues.h"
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
