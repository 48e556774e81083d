#pragma once
// The status line's own texts besides the connection texts: what the worker
// is doing now and what a job did, in the window's language
// (WindowTranslations.h). Outside names (files, a holder's program) are shown
// with control characters escaped. Window thread.

#include <cstdint>
#include <optional>
#include <string>

#include "app/wx/CloseQuestion.h"
#include "app/wx/JobNews.h"
#include "device/TesterSelector.h"

namespace tolvane::wx {

// A transfer of the running pass: "Aktualisiere flash.bmw …" (PassTarget).
std::optional<std::string> RunningPassText(const JobActivity& activity, const PassRows& rows);

// "Lese Log …" / "Erstelle Druckbericht …" while a log job runs.
std::optional<std::string> RunningLogJobText(const JobActivity& activity);

// "In Benutzung: tolvane-cli, pid 4242", for a tester held elsewhere.
std::string HolderText(const TesterHolder& holder);

// What a finished job did ("3 Module aktualisiert", "Log gespeichert: …");
// nothing when there is nothing to say (a stop, a pass that sent nothing).
std::optional<std::string> FinishedText(const FinishedJob& job);

// "Fehlgeschlagen bei FlashData f\u00fcr flash.fls: falsche Antwort", the
// tooltip of the row a failed pass marked.
std::string RowFailureText(const UpdateOutcome& failed);

// "Automatik angehalten: FlashData f\u00fcr flash.fls fehlgeschlagen", while
// Auto mode waits after that failed pass.
std::string AutoHeldText(const UpdateOutcome& failed);

// A report the desktop's viewer could not show: its path and why.
std::string NoViewerText(const std::string& path, const std::string& reason);

// The caption: the panel's own, then the tester the window serves:
// "… – SN 4711" while it holds one (heldSerial), "… – wartet auf Tester 4712"
// while the tester it was started for is not connected, nothing more else.
std::string CaptionText(const std::optional<std::string>& heldSerial, const std::optional<TesterSelector>& startedFor);

// A name from outside with its control characters as \n, \t or \xNN.
std::string Escaped(const std::string& name);

} // namespace tolvane::wx
