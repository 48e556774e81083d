#pragma once
// The panel's template: the caption, the size and every control of the main
// panel in its original order, with positions and sizes in dialog units. The
// window builds itself from this table as PanelLayout.h places it (which also
// sets the tab order) and shows the marked texts translated; nothing here
// depends on the window toolkit.

#include <array>

#include "common/ProgramVersion.h"
#include "common/Translatable.h"

namespace tolvane::wx {

// The version macro must expand to a string literal, because the caption is joined from adjacent
// literals at compile time.
inline constexpr const char* kDialogCaption = "Varkel Service Software  v " TOLVANE_VERSION_TEXT;
// The widest box, "Scanner Information", ends at 6 + 356 = 362, which leaves 13 units to the right
// edge.
inline constexpr int kDialogWidthDu = 375;
// "Log Service" ends at 158 + 62 = 220, 8 units above this, before Placed shifts the lower rows.
inline constexpr int kDialogHeightDu = 228;

// Control ids of the template.
namespace id {
// Shared by captions and group boxes, so it cannot identify a row; IsHeading therefore compares
// the kind and text as well.
inline constexpr int None = -1;
inline constexpr int Serial = 1000;
inline constexpr int ModuleVersion = 1001;
inline constexpr int FlashVersion = 1003;
inline constexpr int BootloaderVersion = 1005;
inline constexpr int BootloaderFile = 1006;
inline constexpr int ModuleFile = 1007;
inline constexpr int FlashFile = 1009;
inline constexpr int BootloaderBar = 1010;
inline constexpr int ProgramBar = 1011;
inline constexpr int FlashBar = 1013;
inline constexpr int LogBar = 1016;
inline constexpr int AutoMode = 1019;
inline constexpr int Update = 1020;
inline constexpr int Folder = 1021;
inline constexpr int Browse = 1022;
inline constexpr int BootloaderProgressText = 1025;
inline constexpr int ProgramProgressText = 1026;
// UpdateData treats this id apart: it stores the connection text and leaves the display to
// ShowStatusLine.
inline constexpr int Status = 1028;
inline constexpr int FlashProgressText = 1029;
inline constexpr int LogProgressText = 1031;
inline constexpr int ReadLog = 1032;
inline constexpr int Report = 1034;
inline constexpr int UpdateBootloader = 1058;
inline constexpr int UpdatePrograms = 1059;
inline constexpr int ModuleCombo = 1060;
inline constexpr int UpdateFlash = 1061;
inline constexpr int BootloaderNs = 1063;
inline constexpr int Hw = 1064;
inline constexpr int FlashCombo = 1065;
inline constexpr int CurrentFolder = 1066;
} // namespace id

// UpdateData casts without a check: a control bound to a PanelCheck must be a CheckBox row, or its
// static_cast to wxCheckBox is invalid.
enum class ControlKind { GroupBox, Static, Edit, DropList, CheckBox, PushButton, ProgressBar };

// Placed copies rows by value, and text is only a pointer, so it must refer to a string that
// outlives the copies, as a literal does.
struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8
    int x, y, width, height;  // dialog units; a drop-down list's height includes its open list
};

inline constexpr std::array<ControlTemplate, 42> kControls{{
    {id::None, ControlKind::GroupBox, N_("Scanner Information"), 6, 4, 356, 151},
    {id::None, ControlKind::Static, "SN:", 9, 69, 13, 8},
    {id::None, ControlKind::Static, "Version ", 9, 102, 30, 8},
    {id::None, ControlKind::Static, "Version", 9, 114, 30, 8},
    {id::Serial, ControlKind::Static, "ndefined", 101, 69, 40, 8},
    {id::ModuleVersion, ControlKind::Static, "ndefined", 101, 102, 40, 11},
    {id::FlashVersion, ControlKind::Static, "ndefined", 101, 114, 40, 11},
    {id::None, ControlKind::Static, "Version BOOTLDR:", 9, 90, 66, 8},
    {id::BootloaderVersion, ControlKind::Static, "ndefined", 101, 90, 40, 10},
    {id::None, ControlKind::Static, N_("Aktuell"), 102, 57, 31, 8},
    {id::None, ControlKind::Static, N_("Verf\xC3\xBC" "gbar"), 153, 56, 43, 8},
    {id::BootloaderFile, ControlKind::Static, N_("Not defined"), 151, 90, 44, 9},
    {id::ModuleFile, ControlKind::Static, N_("Not defined"), 151, 102, 51, 11},
    {id::FlashFile, ControlKind::Static, N_("Not defined"), 151, 114, 50, 11},
    {id::None, ControlKind::Static, N_("Fortschritt"), 224, 55, 47, 8},
    {id::BootloaderBar, ControlKind::ProgressBar, "", 205, 90, 90, 8},
    {id::ProgramBar, ControlKind::ProgressBar, "", 205, 102, 90, 8},
    {id::FlashBar, ControlKind::ProgressBar, "", 205, 114, 90, 8},
    {id::AutoMode, ControlKind::CheckBox, N_("Auto mode"), 304, 59, 50, 9},
    {id::Update, ControlKind::PushButton, N_("Update:"), 305, 73, 49, 11},
    {id::Folder, ControlKind::Edit, "", 137, 135, 184, 12},
    {id::Browse, ControlKind::PushButton, N_("<-Suche"), 324, 135, 32, 12},
    {id::BootloaderProgressText, ControlKind::Static, "Bootloader", 305, 90, 35, 10},
    {id::ProgramProgressText, ControlKind::Static, "PRG", 305, 102, 32, 10},
    {id::Status, ControlKind::Static, N_("Wait device connection....."), 148, 208, 112, 12},
    {id::FlashProgressText, ControlKind::Static, "EXT_FLASH", 305, 115, 37, 10},
    {id::None, ControlKind::GroupBox, N_("Log Service"), 6, 158, 132, 62},
    {id::LogBar, ControlKind::ProgressBar, "", 16, 203, 74, 8},
    {id::LogProgressText, ControlKind::Static, "ReadLog", 96, 202, 32, 10},
    {id::None, ControlKind::GroupBox, N_("Fortschritt  LOG"), 13, 194, 118, 22},
    {id::ReadLog, ControlKind::PushButton, N_("Lesen Log"), 25, 168, 90, 11},
    {id::Report, ControlKind::PushButton, N_("Druckbericht"), 25, 182, 90, 11},
    {id::UpdateBootloader, ControlKind::CheckBox, "", 348, 89, 11, 11},
    {id::UpdatePrograms, ControlKind::CheckBox, "", 348, 101, 11, 11},
    {id::UpdateFlash, ControlKind::CheckBox, "", 348, 114, 11, 11},
    {id::ModuleCombo, ControlKind::DropList, "", 38, 100, 60, 140},
    {id::BootloaderNs, ControlKind::CheckBox, "BootLoader NS", 11, 135, 64, 11},
    {id::None, ControlKind::Static, "HW:", 9, 79, 28, 8},
    {id::Hw, ControlKind::Static, "ndefined", 101, 79, 40, 9},
    {id::FlashCombo, ControlKind::DropList, "", 38, 113, 60, 140},
    {id::None, ControlKind::GroupBox, N_("Firmware Ordner"), 79, 126, 279, 25},
    {id::CurrentFolder, ControlKind::PushButton, N_("Verlauf->"), 84, 135, 49, 11},
}};

} // namespace tolvane::wx
