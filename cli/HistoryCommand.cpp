#include "cli/HistoryCommand.h"

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "history/HistoryFile.h"
#include "history/RecordKeeping.h"
#include "cli/CliJobs.h"
#include "cli/HistoryReport.h"

namespace tolvane::cli {

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";

} // namespace

HistoryAccess HistoryAccessOf(const CliSystem& system)
{
    HistoryAccess access;
    access.lockWait = system.run.historyLockWait;
    if (system.stopSignal) {
        access.stopRequested = [&system] { return system.stopSignal() != 0; };
    }
    return access;
}

bool HistoryRecordWanted(const CliCommand& command, const HistoryRecord& record)
{
    if (command.serial && record.serial != command.serial) {
        return false;
    }
    // Both are fixed-width UTC texts, so they compare as text; a date alone
    // sorts before every time of its day.
    return command.since.empty() || record.time >= command.since;
}

int RunHistoryCommand(const CliCommand& command, const CliSystem& system)
{
    if (!system.historyFolder || system.historyFolder->empty()) {
        system.err(kPrefix + FillIn(Tr("no service history: {1}"), {Tr(kNoHistoryPlace)}) + "\n");
        return kExitFailed;
    }
    const HistoryLines history = ReadHistoryLines(*system.historyFolder, HistoryAccessOf(system));
    for (const std::string& note : history.notes) {
        system.err(kPrefix + FillIn(Tr("history: {1}"), {note}) + "\n");
    }
    std::vector<HistoryRecord> records;
    std::size_t skipped = 0;
    for (const std::string& line : history.lines) {
        std::optional<HistoryRecord> record = DecodeHistoryRecord(line);
        if (!record) {
            ++skipped;
        } else if (HistoryRecordWanted(command, *record)) {
            records.push_back(std::move(*record));
        }
    }
    if (skipped != 0) {
        system.err(kPrefix +
                   FillIn(TrPlural("history: {1} line is not a record; skipped",
                                   "history: {1} lines are not records; skipped", static_cast<unsigned long>(skipped)),
                          {std::to_string(skipped)}) +
                   "\n");
    }
    if (history.readFailed) {
        return kExitFailed;  // "No records" would be untrue: the notes said what could not be read
    }
    system.out(command.json ? FormatHistoryJson(records) : FormatHistoryText(records));
    return kExitDone;
}

void AddHistoryRecord(const CliSystem& system, const HistoryRecord& record)
{
    if (!system.historyFolder) {
        return;
    }
    for (const std::string& problem :
         KeepServiceRecord(*system.historyFolder, system.journal, record, HistoryAccessOf(system))) {
        system.err(kPrefix + problem + "\n");
    }
}

void FinishJobRecord(const JobContext& context, const HistoryRecord& record, bool keep)
{
    if (context.command.json) {
        context.system.out(EncodeHistoryRecord(record) + "\n");
    }
    if (keep) {
        AddHistoryRecord(context.system, record);
    }
}

} // namespace tolvane::cli
