#include "app/wx/PanelLayout.h"

#include <string_view>

#include "common/Translatable.h"

namespace tolvane::wx {

namespace {

// Template rows that are moved: the "Firmware Ordner" box and what is in it,
// and the three headings.
constexpr int kFolderBoxTopDu = 126;
constexpr int kScannerBoxBottomDu = 155;
// The "Log Service" box, as placed: the status area goes below it, the due
// count beside it.
constexpr int kLogBoxTemplateTopDu = 158;
constexpr int kLogBoxTopDu = kLogBoxTemplateTopDu + kFolderNoteLineDu - kEmptyStripDu;
constexpr int kLogBoxRightDu = 138;
constexpr int kLogBoxHeightDu = 62;
constexpr int kDueCountHeightDu = 9;

bool IsHeading(const ControlTemplate& c)
{
    const std::string_view text = c.text;
    return c.id == id::None && c.kind == ControlKind::Static &&
           (text == "Aktuell" || text == "Verf\xC3\xBC" "gbar" || text == "Fortschritt");
}

struct Mnemonic {
    int id;
    const char* label;
};
constexpr std::array<Mnemonic, 7> kMnemonics{{
    {id::AutoMode, N_("&Auto mode")},
    {id::Update, N_("&Update:")},
    {id::CurrentFolder, N_("&Verlauf->")},
    {id::Browse, N_("<-&Suche")},
    {id::ReadLog, N_("&Lesen Log")},
    {id::Report, N_("&Druckbericht")},
    {id::BootloaderNs, "BootLoader &NS"},
}};

struct Tooltip {
    int id;
    const char* text;
};
constexpr std::array<Tooltip, 9> kTooltips{{
    {id::AutoMode, N_("Bringt alles, was \xC3\xA4lter ist als seine Datei im Firmware-Ordner, auf deren Stand")},
    {id::Update, N_("Aktualisiert die angehakten Zeilen")},
    {id::UpdateBootloader, N_("Den Bootloader mit \xE2\x80\x9EUpdate:\xE2\x80\x9C aktualisieren")},
    {id::UpdatePrograms, N_("Das Programm mit \xE2\x80\x9EUpdate:\xE2\x80\x9C aktualisieren")},
    {id::UpdateFlash, N_("Das gew\xC3\xA4hlte Flash-Modul mit \xE2\x80\x9EUpdate:\xE2\x80\x9C aktualisieren")},
    {id::CurrentFolder, N_("Nimmt das aktuelle Verzeichnis als Firmware-Ordner")},
    {id::Browse, N_("Firmware-Ordner ausw\xC3\xA4hlen")},
    {id::ReadLog, N_("Speichert den Log des Testers in eine .log-Datei und l\xC3\xB6scht ihn auf dem Tester")},
    {id::Report,
     N_("Erstellt den Druckbericht im Firmware-Ordner, zeigt ihn an und l\xC3\xB6scht den Log des Testers")},
}};

} // namespace

ControlTemplate Placed(const ControlTemplate& control)
{
    ControlTemplate placed = control;
    if (placed.y >= kScannerBoxBottomDu) {
        // Below "Scanner Information": up by the strip, down by the note's line.
        placed.y += kFolderNoteLineDu - kEmptyStripDu;
    } else if (placed.y >= kScannerRowsTopDu) {
        placed.y -= kEmptyStripDu;
    } else if (control.kind == ControlKind::GroupBox) {
        placed.height += kFolderNoteLineDu - kEmptyStripDu;  // "Scanner Information"
    }
    if (IsHeading(control)) {
        placed.y = kHeadingsTopDu - kEmptyStripDu;
    }
    if (control.kind == ControlKind::GroupBox && control.y == kFolderBoxTopDu) {
        placed.height += kFolderNoteLineDu;
    }
    if (control.id == id::Status) {
        placed.x = kPanelMarginDu;
        placed.y = kLogBoxTopDu + kLogBoxHeightDu + kStatusAreaGapDu;
        placed.width = kPanelContentWidthDu;
        placed.height = kStatusAreaHeightDu;
    } else if (control.id == id::Folder) {
        placed.width -= kBrowseWidenDu;
    } else if (control.id == id::Browse) {
        placed.x -= kBrowseWidenDu;
        placed.width += kBrowseWidenDu;
    }
    return placed;
}

ControlTemplate FolderNoteControl()
{
    for (const ControlTemplate& control : kControls) {
        if (control.id == id::Folder) {
            const ControlTemplate field = Placed(control);
            constexpr int kGapDu = 1;
            constexpr int kNoteHeightDu = 8;
            // Adding the widening back gives the note the template's full field width of 184.
            return {id::FolderNote, ControlKind::Static, "", field.x, field.y + field.height + kGapDu,
                    field.width + kBrowseWidenDu, kNoteHeightDu};
        }
    }
    // Reached only if the template has no folder field; the result then has id 0 and a null text.
    return {};
}

ControlTemplate DueCountControl()
{
    constexpr int kGapDu = 10;
    constexpr int kX = kLogBoxRightDu + kGapDu;
    return {id::DueCount, ControlKind::Static, "", kX, kLogBoxTopDu + kGapDu,
            kPanelMarginDu + kPanelContentWidthDu - kX, kDueCountHeightDu};
}

std::optional<const char*> MnemonicLabel(int controlId)
{
    for (const Mnemonic& m : kMnemonics) {
        if (m.id == controlId) {
            return m.label;
        }
    }
    return std::nullopt;
}

std::optional<const char*> AccessibleNameOf(int controlId)
{
    switch (controlId) {
    case id::UpdateBootloader: return N_("Bootloader aktualisieren");
    case id::UpdatePrograms: return N_("Programm aktualisieren");
    case id::UpdateFlash: return N_("Flash-Modul aktualisieren");
    default: break;
    }
    return std::nullopt;
}

std::optional<const char*> FixedTooltip(int controlId)
{
    for (const Tooltip& t : kTooltips) {
        if (t.id == controlId) {
            return t.text;
        }
    }
    return std::nullopt;
}

} // namespace tolvane::wx
