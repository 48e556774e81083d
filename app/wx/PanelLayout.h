#pragma once
// The panel as it is drawn from the template (DialogTemplate.h): where each
// control goes, in which order the keyboard visits them, their mnemonics and
// tooltips. The template's rows keep their order and their texts; the panel
// differs from it only where it looked broken:
// - the empty strip at the top of "Scanner Information" is taken out (the
//   rows move up, the dialog gets lower);
// - the three column headings share one baseline;
// - "<-Suche" gets room around its text (the folder field gives it up);
// - the "Firmware Ordner" box gets one line below the field for what is
//   wrong with the folder;
// - the status line becomes an area of two lines across the panel's whole
//   width, below the "Log Service" box (its template cell cut every longer
//   text), and the empty space beside that box says how many modules are due.
// Pure; nothing here depends on the window toolkit.

#include <array>
#include <optional>

#include "app/wx/DialogTemplate.h"

namespace tolvane::wx {

namespace id {
inline constexpr int FolderNote = 1100;  // below the folder field: a folder that is missing, unreadable or empty
inline constexpr int DueCount = 1101;    // beside "Log Service": "3 Module fällig"
inline constexpr int EventList = 1102;   // below the panel: what happened, newest last
} // namespace id

// Where the template's rows start below the top edge of "Scanner Information".
inline constexpr int kScannerRowsTopDu = 50;
// How far they move up: the empty strip's height.
inline constexpr int kEmptyStripDu = 38;
// The extra line of the "Firmware Ordner" box, for the folder note.
inline constexpr int kFolderNoteLineDu = 10;
inline constexpr int kHeadingsTopDu = 56;  // one top for "Aktuell", "Verfügbar", "Fortschritt"
inline constexpr int kBrowseWidenDu = 8;   // taken from the folder field

// The status area below the "Log Service" box: two lines, the panel's width.
inline constexpr int kStatusAreaGapDu = 3;
inline constexpr int kStatusAreaHeightDu = 19;
inline constexpr int kPanelMarginDu = 6;         // left of "Scanner Information"
inline constexpr int kPanelContentWidthDu = 356;  // the width of "Scanner Information"

inline constexpr int kPanelWidthDu = kDialogWidthDu;
inline constexpr int kPanelHeightDu =
    kDialogHeightDu - kEmptyStripDu + kFolderNoteLineDu + kStatusAreaHeightDu + kStatusAreaGapDu;

// The count of due modules, beside the "Log Service" box.
ControlTemplate DueCountControl();
// Where the event list begins, below the status area (its height is its own).
inline constexpr int kEventListTopDu = kPanelHeightDu;

// A control of the template where the panel puts it.
ControlTemplate Placed(const ControlTemplate& control);

// The folder note, below the folder field.
ControlTemplate FolderNoteControl();

// The controls the keyboard reaches, top to bottom and left to right.
inline constexpr std::array<int, 14> kTabOrder{
    id::AutoMode,       id::Update,     id::UpdateBootloader, id::ModuleCombo, id::UpdatePrograms,
    id::FlashCombo,     id::UpdateFlash, id::BootloaderNs,    id::CurrentFolder, id::Folder,
    id::Browse,         id::ReadLog,    id::Report,           id::EventList,
};

// The label with its mnemonic ('&' before the letter), where it has one.
std::optional<const char*> MnemonicLabel(int controlId);

// The name a screen reader gives a control that shows no text of its own
// (the three row boxes).
std::optional<const char*> AccessibleNameOf(int controlId);

// The control's tooltip, where it has a fixed one (the folder field's is its path).
std::optional<const char*> FixedTooltip(int controlId);

} // namespace tolvane::wx
