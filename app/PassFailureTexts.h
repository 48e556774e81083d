#pragma once
// How the window words a failed pass: its step ("FlashData f\u00fcr
// flash.fls", or the phase where no command failed) and its reason ("falsche
// Antwort"), in the language of the one who draws them. The panel's status
// line and the bench's rows and event list say a failure alike; the history
// keeps its own English words.
//
// Pure; any thread.

#include <string>

#include "common/Translatable.h"
#include "firmware/UpdateOutcome.h"

namespace tolvane {

// The reason, marked for the catalogue ("Fehler" for none known).
const char* FaultText(UpdateFault fault);

std::string FailedStepText(const UpdateOutcome& outcome, TextTranslation translate);

} // namespace tolvane
