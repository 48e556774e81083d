#pragma once
// The service history's record of one job, built from the outcome the job
// handed back and the tester as it was read before and after the job. The
// window's jobs and the command line build their records here, so both keep
// the same facts. Pure; any thread.

#include <cstddef>
#include <string>

#include "history/HistoryTester.h"
#include "history/ServiceHistory.h"
#include "firmware/UpdateOutcome.h"
#include "servicelog/LogJobOutcome.h"

namespace tolvane {

// How the history names what a slot's image updates: "bootloader", "program",
// or the flash module ("flash.fls").
std::string HistoryTarget(std::size_t slot);

// Whether the pass is one the history keeps: it started a phase.
bool UpdatePassStartedAPhase(const UpdateOutcome& outcome);

HistoryRecord UpdateHistoryRecord(const HistoryJobRun& run, const UpdateOutcome& outcome);

// The record of an update whose pass never began on the tester: outcome
// "skipped" (another program held it), "refused" (a rule of the update would
// not let it run) or "failed" (it could not be found or did not answer);
// nothing sent, no files. step may be empty.
HistoryRecord UnsentUpdateRecord(const HistoryJobRun& run, const std::string& outcome, const std::string& step,
                                 const std::string& reason);

// job: HistoryJob::LogDownload (logPath: the file the log was to go into) or
// HistoryJob::Report (logPath unused: the report's path is in the outcome).
HistoryRecord LogJobHistoryRecord(const HistoryJobRun& run, HistoryJob job, const LogJobOutcome& outcome,
                                  const std::string& logPath);

} // namespace tolvane
