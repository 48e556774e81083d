#pragma once
// Fits a closed drop-down list into the template's cell of one row (60 x 12
// dialog units). GTK's combo button brings a 16-pixel arrow and padding and a
// minimum height made for a larger control, which cut off the entries' last
// pixel rows and ellipsise the longer ones at the dialog font. One style sheet
// for the screen, matched by the widget's name, trims them for the lists that
// ask for it; the font and the cell stay the template's. Window thread only.

class wxChoice;

namespace tolvane::wx {

void UseCompactDropList(wxChoice& list);

} // namespace tolvane::wx
