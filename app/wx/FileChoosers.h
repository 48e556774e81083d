#pragma once
// The two choosers of the panel: the save dialog of "Lesen Log" and the
// folder chooser of "<-Suche". The folder chooser hands names over as the
// file system's bytes, so a folder whose name is not UTF-8 keeps its name
// (the toolkit's own folder dialog would drop it).
//
// Window thread only.

#include <functional>
#include <optional>
#include <string>

#include "app/wx/ModalBoxes.h"

class wxWindow;
typedef struct _GtkDialog GtkDialog;

namespace tolvane::wx {

// Runs the folder chooser modally and gives its GTK response; the default
// runs the dialog for the technician. Tests answer in its place.
using RunFolderChooser = std::function<int(GtkDialog& chooser)>;

// The folder chooser, opened on start (bytes); the chosen folder's bytes, or
// nothing when cancelled. Registered with boxes while it is open.
std::optional<std::string> AskForFolder(wxWindow& owner, const std::string& start, ModalBoxes& boxes,
                                        const RunFolderChooser& run);

// The save dialog: both filters, the first selected, starting at the last
// confirmed file; the chosen path, or nothing when cancelled.
std::optional<std::string> AskForLogFile(wxWindow& owner, const std::string& initialPath);

// Where "<-Suche" opens: the firmware folder, or the home folder where that
// is no folder (GTK's own choice would be its list of recent files).
std::string BrowseStart(const std::string& firmwareFolder);

} // namespace tolvane::wx
