#include "app/PanelData.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/DisplayFormat.h"

namespace tolvane {

namespace {
constexpr unsigned kFullBar = std::numeric_limits<std::uint8_t>::max();  // a bar is a byte: more never wraps

std::size_t IndexOf(ProgressRow row) { return static_cast<std::size_t>(row); }

// The update's rows, in the order of its phases.
constexpr std::array kUpdateRows{ProgressRow::Bootloader, ProgressRow::Program, ProgressRow::Flash};

// The tester's own texts, which its leaving turns "Unbekannt".
bool IsIdentity(TesterField field)
{
    switch (field) {
    case TesterField::HwRevision:
    case TesterField::Serial:
    case TesterField::BootloaderVersion:
    case TesterField::ModuleVersion:
    case TesterField::FlashVersion: return true;
    case TesterField::BootloaderFile:
    case TesterField::ModuleFile:
    case TesterField::FlashFile:
    case TesterField::Status: break;
    }
    return false;
}

ProgressRow RowOf(UpdatePhase phase)
{
    switch (phase) {
    case UpdatePhase::Bootloader: return ProgressRow::Bootloader;
    case UpdatePhase::Program: return ProgressRow::Program;
    case UpdatePhase::Flash: break;
    }
    return ProgressRow::Flash;
}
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
    WriteField(field, text);
}

void CPanelData::ShowFields(std::span<const FieldText> texts)
{
    std::lock_guard lock(valuesMutex_);
    for (const FieldText& shown : texts) {
        WriteField(shown.field, shown.text);
    }
}

void CPanelData::WriteField(TesterField field, std::string_view text)
{
    const auto index = static_cast<std::size_t>(field);
    if (waitingForTester_ && IsIdentity(field) && text == kUnknownText) {
        heldUnknown_[index] = true;
        return;
    }
    heldUnknown_[index] = false;
    (values_.*MemberOf(field)).assign(text);
}

void CPanelData::TesterWaitIs(const TesterWait& wait)
{
    std::lock_guard lock(valuesMutex_);
    waitingForTester_ = wait.step == TesterWaitStep::ForLeaving || wait.step == TesterWaitStep::ForReturn;
    if (waitingForTester_) {
        return;
    }
    // Back: what its refresh could not read; Over: the tester is gone.
    for (std::size_t i = 0; i < heldUnknown_.size(); ++i) {
        if (heldUnknown_[i]) {
            (values_.*MemberOf(static_cast<TesterField>(i))).assign(kUnknownText);
            heldUnknown_[i] = false;
        }
    }
}

bool CPanelData::WaitingForTester() const
{
    std::lock_guard lock(valuesMutex_);
    return waitingForTester_;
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
    // The first phase of the next pass: the last pass's outcome goes.
    if (phase.row != ProgressRow::Log && passRowsKept_) {
        EmptyUpdateRows();
    }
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
    std::lock_guard lock(valuesMutex_);
    passRowsKept_ = true;
}

void CPanelData::EmptyUpdateRows()
{
    for (ProgressRow row : kUpdateRows) {
        bars_[IndexOf(row)].Store(0);
        (values_.*MemberOf(row)).clear();
    }
    passRowsKept_ = false;
    failedRow_.reset();
}

// A tester that comes or goes after the pass is not the one its rows tell
// of any more; inside a pass (its tester's restart) the rows stay.
void CPanelData::TesterCame()
{
    std::lock_guard lock(valuesMutex_);
    if (passRowsKept_) {
        EmptyUpdateRows();
    }
}

void CPanelData::TesterLeft() { TesterCame(); }

void CPanelData::KeepPassOutcome(const UpdateOutcome& outcome)
{
    std::lock_guard lock(valuesMutex_);
    if (!passRowsKept_) {
        return;  // no phase began, or the rows went already
    }
    if (outcome.end == UpdateEnd::Done) {
        // Also a flash row whose last module was not due after all when its turn came.
        const bool sent[] = {outcome.bootloaderSent, outcome.programSent, !outcome.flashModulesSent.empty()};
        for (std::size_t i = 0; i < kUpdateRows.size(); ++i) {
            if (sent[i]) {
                (values_.*MemberOf(kUpdateRows[i])).assign(kDoneText);
            }
        }
    } else if (outcome.end == UpdateEnd::Failed && outcome.fault != UpdateFault::NoTester) {
        const ProgressRow row = RowOf(outcome.phase);
        (values_.*MemberOf(row)).assign(kRowFailedText);
        failedRow_ = RowFailure{row, outcome};
    }
}

std::optional<RowFailure> CPanelData::FailedRow() const
{
    std::lock_guard lock(valuesMutex_);
    return failedRow_;
}

bool CPanelData::PassRowsKept() const
{
    std::lock_guard lock(valuesMutex_);
    return passRowsKept_;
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
