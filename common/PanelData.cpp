/*
 * Guards the panel's values with one mutex, held for each single access or whole transfer. Readers
 * get copies, so what they hold does not change once the lock is released.
 */
#include "common/PanelData.h"

#include <utility>

namespace tolvane {

void CPanelData::SetText(PanelText member, std::string text)
{
    std::lock_guard lock(m_ValuesMutex);
    m_Values.*member = std::move(text);
}

void CPanelData::SetTexts(const std::function<void(PanelValues&)>& write)
{
    std::lock_guard lock(m_ValuesMutex);
    // Runs under the lock, which is not recursive: the callback must not call this panel's locking
    // methods, or it would deadlock.
    write(m_Values);
}

std::string CPanelData::Text(PanelText member) const
{
    std::lock_guard lock(m_ValuesMutex);
    return m_Values.*member;
}

int CPanelData::Check(PanelCheck member) const
{
    std::lock_guard lock(m_ValuesMutex);
    return m_Values.*member;
}

std::string CPanelData::FirmwareFolder() const { return Text(&PanelValues::m_FirmwareFolder); }

std::string CPanelData::LogPath() const { return Text(&PanelValues::m_LogPath); }

PanelValues CPanelData::Snapshot() const
{
    std::lock_guard lock(m_ValuesMutex);
    return m_Values;
}

void CPanelData::StoreFromControls(const PanelValues& values)
{
    std::lock_guard lock(m_ValuesMutex);
    m_Values = values;
}

} // namespace tolvane
