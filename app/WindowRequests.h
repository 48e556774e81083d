#pragma once
// The window's requests to its jobs, built from what the panel holds (the
// members the window stored from its controls) and the one-shot flags its
// buttons raised. The worker builds them just before each job; nothing below
// app/ reads the panel's check boxes or list selections for a decision.
//
// Worker thread (the list selection is asked of the window thread).

#include <optional>

#include "app/PanelData.h"
#include "device/TesterSession.h"
#include "firmware/UpdateRequest.h"
#include "servicelog/LogJobOutcome.h"
#include "servicelog/LogRequests.h"

namespace tolvane {

// The pass's choices as the panel shows them now. A press of "Update:" is
// taken (its flag cleared) only while the session's tester is connected;
// without one it waits for the next pass.
UpdateRequest TakeWindowUpdateRequest(const TesterSession& session, CPanelData& dlg);

// "Lesen Log" confirmed: the chosen file. Nothing when not asked for.
std::optional<LogRequest> WindowLogRequest(const CPanelData& dlg);

// "Druckbericht" pressed: the firmware folder, the template beside the program
// first. Nothing when not asked for.
std::optional<ReportRequest> WindowReportRequest(const CPanelData& dlg);

// The log download and the service report as the window runs them: on the
// request its button raised, if any; a request the job took is cleared, one
// it could not take yet (the log's size was not known) stays for the next
// cycle.
LogJobOutcome WindowLogDownload(TesterSession& session, CPanelData& dlg);
LogJobOutcome WindowServiceReport(TesterSession& session, CPanelData& dlg);

} // namespace tolvane
