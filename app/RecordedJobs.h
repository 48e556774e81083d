#pragma once
// The window's update pass, log download and service report as the cycle
// runs them, each leaving its record in the service history: a pass that
// started a phase, and a download or report once it has taken the
// technician's request. Each record also goes to the systemd journal unless
// that is switched off (app/JournalSwitch.h). A record that cannot be written
// or sent changes nothing on the panel (its texts are fixed); the reason goes
// to standard error.
//
// Worker thread only.

#include <cstdio>
#include <filesystem>

#include "history/HistoryFile.h"
#include "history/HistoryJournal.h"
#include "history/ServiceHistory.h"
#include "common/ImageSlot.h"
#include "device/TesterSession.h"
#include "common/PanelData.h"

namespace tolvane {

// Each builds its request from the panel and the window's flags, runs the job
// on the tester session (and the images), and keeps its record.
void RecordedUpdatePass(TesterSession& session, FirmwareImages& images, CPanelData& dlg);
void RecordedLogDownload(TesterSession& session, CPanelData& dlg);
void RecordedServiceReport(TesterSession& session, CPanelData& dlg);

// Appends the record to the history in folder (empty: there is none) and
// sends it to the journal (nothing: switched off); says what went wrong on
// err, as "tolvane: the service history was not written: ...".
void KeepWindowRecord(const std::filesystem::path& folder, HistoryJournal* journal, const HistoryRecord& record,
                      std::FILE* err, const HistoryAccess& access = {});

} // namespace tolvane
