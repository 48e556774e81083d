#include "app/PanelData.h"

#include <utility>

namespace tolvane {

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

void CPanelData::ShowProgress(ProgressRow row, std::string_view text)
{
    std::lock_guard lock(valuesMutex_);
    (values_.*MemberOf(row)).assign(text);
}

void CPanelData::ClearUpdateProgress()
{
    std::lock_guard lock(valuesMutex_);
    values_.m_BootloaderProgressText.clear();
    values_.m_ProgramProgressText.clear();
    values_.m_FlashProgressText.clear();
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
