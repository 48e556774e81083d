#pragma once
// How both log jobs finish on the panel: "Fertig" shown for a moment, then the
// log progress text and bar emptied.
//
// Worker thread only.

#include "common/Pacing.h"
#include "common/PanelData.h"

namespace tolvane {

// How long "Fertig" stays before the progress is cleared.
inline constexpr Milliseconds kLogDoneShownFor{500};

// "Fertig" into m_LogProgressText, PanelUpdateRequest, then the pause.
void ShowLogDone(CPanelData& dlg);

// m_LogProgressText emptied, LogProgress 0, PanelUpdateRequest.
void ClearLogProgress(CPanelData& dlg);

} // namespace tolvane
