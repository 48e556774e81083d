#pragma once
// The update pass, log download and service report as the service cycle
// runs them, each leaving its record in the service history: a pass that
// started a phase, and a download or report once it has taken its request.
// Each record also goes to the run's journal unless that is switched off
// (service/JournalSwitch.h). A record that cannot be written or sent changes
// nothing the sink shows (its texts are fixed); the reason goes to standard
// error. Each hands back what its job did; the cycle's table hands it to the
// front end's observer.
//
// Jobs' thread only.

#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/JobSink.h"
#include "device/TesterHolder.h"
#include "device/TesterSession.h"
#include "firmware/UpdateOutcome.h"
#include "history/HistoryFile.h"
#include "history/HistoryJournal.h"
#include "history/ServiceHistory.h"
#include "service/CycleInputs.h"
#include "service/ServiceRun.h"
#include "servicelog/LogJobOutcome.h"

namespace tolvane {

// Each builds its request from inputs and the run's requests, runs the job
// on the run's session (and images), and keeps its record.
UpdateOutcome RecordedUpdatePass(ServiceRun& run, const CycleInputs& inputs, JobSink& sink);
// The outcome of a download or report that took its request; nothing when
// none was asked for (or the size query keeps it waiting).
std::optional<LogJobOutcome> RecordedLogDownload(ServiceRun& run, const CycleInputs& inputs, JobSink& sink);
std::optional<LogJobOutcome> RecordedServiceReport(ServiceRun& run, const CycleInputs& inputs, JobSink& sink);

// The cycle's poll: a tester held by another program shows as absent (the
// sink's texts are fixed); who holds it goes to standard error, once per
// holding period (notice: the cycle's own). Hands back the holder.
std::optional<TesterHolder> PollConnectionNamingHolder(TesterSession& session, JobSink& sink,
                                                       HolderNotice& notice);

// Appends the record to the history in folder (empty: there is none) and
// sends it to the journal (nothing: switched off); says what went wrong on
// err, as "tolvane: the service history was not written: ...".
void KeepWindowRecord(const std::filesystem::path& folder, HistoryJournal* journal, const HistoryRecord& record,
                      std::FILE* err, const HistoryAccess& access = {});

} // namespace tolvane
