#include "app/PanelData.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/DisplayFormat.h"

namespace tolvane {

namespace {
constexpr unsigned kFullBar = std::numeric_limits<std::uint8_t>::max();  // a bar is a byte: more never wraps

std::size_t IndexOf(ProgressRow row) { return static_cast<std::size_t>(row); }
} // namespace

PanelText MemberOf(TesterField field)
{
    switch (field) {
    case TesterField::HwRevision: return &PanelValues::m_HwText;
    case TesterField::Serial: return &PanelValues::m_SerialText;
    case TesterField::BootloaderVersion: return &PanelValues::m_BootloaderVersionText;
    case TesterField::ModuleVersion: return &PanelValues::m_ModuleVersionText;
    case TesterField::FlashVersion: return &PanelValues::m_FlashVersionText;
    case TesterField::BootloaderFile: return &PanelValues::m_BootloaderFileText;
    case TesterField::ModuleFile: return &PanelValues::m_ModuleFileText;
    case TesterField::FlashFile: return &PanelValues::m_FlashFileText;
    case TesterField::Status: break;
    }
    return &PanelValues::m_StatusText;
}

PanelText MemberOf(ProgressRow row)
{
    switch (row) {
    case ProgressRow::Bootloader: return &PanelValues::m_BootloaderProgressText;
    case ProgressRow::Program: return &PanelValues::m_ProgramProgressText;
    case ProgressRow::Flash: return &PanelValues::m_FlashProgressText;
    case ProgressRow::Log: break;
    }
    return &PanelValues::m_LogProgressText;
}

// assign, not a new string: a text of the same length or shorter reuses the
// member's storage, so the poll's status line costs no allocation per cycle.
void CPanelData::ShowField(TesterField field, std::string_view text)
{
    std::lock_guard lock(valuesMutex_);
    (values_.*MemberOf(field)).assign(text);
}

void CPanelData::ShowFields(std::span<const FieldText> texts)
{
    std::lock_guard lock(valuesMutex_);
    for (const FieldText& shown : texts) {
        (values_.*MemberOf(shown.field)).assign(shown.text);
    }
}

void CPanelData::ShowFolderSignatures(const FolderSignatureNote& note)
{
    std::lock_guard lock(valuesMutex_);
    if (!(signatureNote_ == note)) {
        signatureNote_ = note;
    }
}

FolderSignatureNote CPanelData::SignatureNote() const
{
    std::lock_guard lock(valuesMutex_);
    return signatureNote_;
}

void CPanelData::PhaseBegan(const PhaseStart& phase)
{
    std::lock_guard lock(valuesMutex_);
    phases_[IndexOf(phase.row)] = phase;
}

// The percent below 100; at 100 only the program's row says "Fertig" (the
// others say it when their phase has ended: the bootloader once the tester
// is back, the flash row after its last module, the log once its file is written).
void CPanelData::PhaseMoved(ProgressRow row, unsigned percent)
{
    bars_[IndexOf(row)].Store(static_cast<std::uint8_t>(std::min(percent, kFullBar)));
    std::lock_guard lock(valuesMutex_);
    if (percent < kFullPercent) {
        (values_.*MemberOf(row)).assign(FormatPercent(percent));
    } else if (percent == kFullPercent && row == ProgressRow::Program) {
        (values_.*MemberOf(row)).assign(kDoneText);
    }
}

void CPanelData::PhaseEnded(ProgressRow row, PhaseEnd end)
{
    std::lock_guard lock(valuesMutex_);
    const PhaseStart& phase = phases_[IndexOf(row)];
    const bool rowDone = row != ProgressRow::Program && phase.place == phase.count;
    if (end == PhaseEnd::Done && rowDone) {
        (values_.*MemberOf(row)).assign(kDoneText);
    }
}

void CPanelData::ClearUpdateProgress()
{
    for (ProgressRow row : {ProgressRow::Bootloader, ProgressRow::Program, ProgressRow::Flash}) {
        bars_[IndexOf(row)].Store(0);
    }
    std::lock_guard lock(valuesMutex_);
    values_.m_BootloaderProgressText.clear();
    values_.m_ProgramProgressText.clear();
    values_.m_FlashProgressText.clear();
}

void CPanelData::ClearLogProgress()
{
    bars_[IndexOf(ProgressRow::Log)].Store(0);
    std::lock_guard lock(valuesMutex_);
    values_.m_LogProgressText.clear();
}

PhaseStart CPanelData::ShownPhase(ProgressRow row) const
{
    std::lock_guard lock(valuesMutex_);
    return phases_[IndexOf(row)];
}

void CPanelData::SetText(PanelText member, std::string text)
{
    std::lock_guard lock(valuesMutex_);
    values_.*member = std::move(text);
}

void CPanelData::SetTexts(const std::function<void(PanelValues&)>& write)
{
    std::lock_guard lock(valuesMutex_);
    write(values_);
}

std::string CPanelData::Text(PanelText member) const
{
    std::lock_guard lock(valuesMutex_);
    return values_.*member;
}

int CPanelData::Check(PanelCheck member) const
{
    std::lock_guard lock(valuesMutex_);
    return values_.*member;
}

UpdateRequest CPanelData::UpdateChoices() const
{
    UpdateRequest request;
    {
        std::lock_guard lock(valuesMutex_);
        auto& choices = request.choices;
        choices.autoMode = values_.m_AutoMode != 0;
        choices.updateBootloader = values_.m_UpdateBootloader != 0;
        choices.updatePrograms = values_.m_UpdatePrograms != 0;
        choices.updateFlash = values_.m_UpdateFlash != 0;
        request.bootloaderNs = values_.m_BootloaderNs != 0;
        request.firmwareFolder = values_.m_FirmwareFolder;
    }
    request.flashSelection = FlashSelection();
    return request;
}

void CPanelData::TesterVersionsRead(const VersionSet& tester)
{
    std::lock_guard lock(valuesMutex_);
    versions_.tester = tester;
    testerVersionsRead_ = true;
}

void CPanelData::FolderVersionsRead(const VersionSet& folder)
{
    std::lock_guard lock(valuesMutex_);
    versions_.folder = folder;
    folderVersionsRead_ = true;
}

std::optional<CPanelData::ReadVersions> CPanelData::VersionsRead() const
{
    std::lock_guard lock(valuesMutex_);
    if (!testerVersionsRead_ || !folderVersionsRead_) {
        return std::nullopt;
    }
    return versions_;
}

void CPanelData::StoreSelections(int module, int flash)
{
    moduleSelection_.Store(static_cast<std::uint32_t>(module));
    flashSelection_.Store(static_cast<std::uint32_t>(flash));
}

std::string CPanelData::FirmwareFolder() const { return Text(&PanelValues::m_FirmwareFolder); }

std::string CPanelData::LogPath() const { return Text(&PanelValues::m_LogPath); }

PanelValues CPanelData::Snapshot() const
{
    std::lock_guard lock(valuesMutex_);
    return values_;
}

void CPanelData::StoreFromControls(const PanelValues& values)
{
    std::lock_guard lock(valuesMutex_);
    values_ = values;
}

} // namespace tolvane
