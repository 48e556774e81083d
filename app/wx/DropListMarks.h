#pragma once
// Marks entries of a drop-down list, in the open list and in the closed one,
// in a colour of their own and underlined: a mark that takes no room, since
// the template's cells have none to spare beside their longest entries. GTK
// draws the entries through the list's cell renderer, which is told per row.
//
// Window thread only.

#include <vector>

#include <wx/colour.h>

class wxChoice;

namespace tolvane::wx {

// marked[i]: entry i is marked. Entries past the end are not.
void MarkDropListEntries(wxChoice& list, const std::vector<bool>& marked, const wxColour& colour);
bool DropListEntryMarked(wxChoice& list, unsigned index);

} // namespace tolvane::wx
