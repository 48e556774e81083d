#pragma once
// The window's update pass, log download and service report as the cycle
// runs them, each leaving its record in the service history: a pass that
// started a phase, and a download or report once it has taken the
// technician's request. Each record also goes to the systemd journal unless
// that is switched off (service/JournalSwitch.h). A record that cannot be written
// or sent changes nothing on the panel (its texts are fixed); the reason goes
// to standard error. Each hands back what its job did, for the window's
// status line; the cycle's table drops it.
//
// Worker thread only.

#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/PanelData.h"
#include "history/HistoryFile.h"
#include "history/HistoryJournal.h"
#include "history/ServiceHistory.h"
#include "common/ImageSlot.h"
#include "device/TesterSession.h"
#include "device/TesterHolder.h"
#include "firmware/UpdateOutcome.h"
#include "servicelog/LogJobOutcome.h"

namespace tolvane {

// Each builds its request from the panel and the window's flags, runs the job
// on the tester session (and the images), and keeps its record.
UpdateOutcome RecordedUpdatePass(TesterSession& session, FirmwareImages& images, CPanelData& dlg);
// The outcome of a download or report that took the technician's request;
// nothing when none was asked for (or the size query keeps it waiting).
std::optional<LogJobOutcome> RecordedLogDownload(TesterSession& session, CPanelData& dlg);
std::optional<LogJobOutcome> RecordedServiceReport(TesterSession& session, CPanelData& dlg);

// The window's poll: a tester held by another program shows as absent on the
// panel, whose texts are fixed; who holds it goes to standard error, once per
// holding period (notice: the worker's own). Hands back the holder.
std::optional<TesterHolder> PollConnectionNamingHolder(TesterSession& session, CPanelData& dlg,
                                                       HolderNotice& notice);

// Appends the record to the history in folder (empty: there is none) and
// sends it to the journal (nothing: switched off); says what went wrong on
// err, as "tolvane: the service history was not written: ...".
void KeepWindowRecord(const std::filesystem::path& folder, HistoryJournal* journal, const HistoryRecord& record,
                      std::FILE* err, const HistoryAccess& access = {});

} // namespace tolvane
