#pragma once
// What a bench row says of its tester: its state ("Verbunden", "In Benutzung:
// tolvane, pid 4242", "Aktualisiere flash.bmw …", "Tester startet neu (87 s)",
// "Tester abziehen und wieder anstecken (112 s)",
// "Fertig", "Fehlgeschlagen: FlashData, keine Antwort") and its last result,
// which stays until the next pass on that tester. Texts in the language of the
// roof's translation; outside names escaped.
//
// Pure; any thread.

#include <functional>
#include <optional>
#include <string>

#include "common/JobSink.h"
#include "common/Translatable.h"
#include "device/TesterHolder.h"
#include "status/StationArrivals.h"

namespace tolvane {

// A text made in the language of the one who draws it.
using DrawnText = std::function<std::string(TextTranslation)>;

// How the last pass on a tester ended, as its history record says it.
struct LastPass {
    bool endedWell = false;
    std::string step;    // where a failed pass stopped; may be empty
    std::string reason;  // why; may be empty
    // The step and reason as the window words them ("FlashData f\u00fcr
    // flash.fls", "falsche Antwort"); where unset, the record's, escaped.
    DrawnText shownStep;
    DrawnText shownReason;
};

struct BenchRowFacts {
    ArrivalState state = ArrivalState::Waiting;
    std::optional<TesterWait> wait;       // its pass waits for it: its restart, its power cycle
    std::optional<TesterHolder> heldBy;   // another program holds it
    std::optional<std::string> transfer;  // the transfer in flight ("flash.bmw")
    std::optional<LastPass> last;         // the last pass of this arrival
};

enum class BenchRowState { Connected, InUse, Updating, Restarting, PowerCycling, Done, Failed };

// A running pass first, then another program's hold, then how this arrival's
// pass ended; a tester with none of these is connected.
BenchRowState RowState(const BenchRowFacts& facts);

std::string RowStateText(const BenchRowFacts& facts, TextTranslation translate);

// "In Benutzung: tolvane, pid 4242", "In Benutzung: pid 4242", "In Benutzung".
std::string InUseText(const TesterHolder& holder, TextTranslation translate);

// "Fertig" or "Fehlgeschlagen: STEP, REASON" (what is not known left out).
std::string LastPassText(const LastPass& last, TextTranslation translate);

} // namespace tolvane
