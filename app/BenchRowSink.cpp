#include "app/BenchRowSink.h"

#include <charconv>
#include <limits>
#include <optional>

#include "common/EscapedText.h"
#include "common/ImageSlot.h"
#include "common/Translatable.h"
#include "history/HistoryRecords.h"

namespace tolvane {

namespace {

// A number as the identity texts show it ("%d"); nothing for "Unbekannt".
std::optional<std::int32_t> NumberOf(const std::string& text)
{
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::size_t SlotOf(const PhaseStart& phase)
{
    switch (phase.row) {
    case ProgressRow::Bootloader: return kBootloaderSlot;
    case ProgressRow::Program: return kProgramSlot;
    case ProgressRow::Flash:
    case ProgressRow::Log: break;
    }
    return kFirstFlashSlot + static_cast<std::size_t>(phase.flashModule < 0 ? 0 : phase.flashModule);
}

} // namespace

void BenchRowSink::ShowField(TesterField field, std::string_view text)
{
    switch (field) {
    case TesterField::Status: status_ = text; break;
    case TesterField::Serial: serial_ = text; break;
    case TesterField::HwRevision: hwRevision_ = text; break;
    default: break;
    }
}

void BenchRowSink::TesterVersionsRead(const VersionSet& tester)
{
    const std::optional<std::int32_t> hw = NumberOf(hwRevision_);
    if (hw && *hw > 0) {
        rows_.Identified(key_, NumberOf(serial_), static_cast<std::uint32_t>(*hw), tester);
    }
}

void BenchRowSink::FolderVersionsRead(const VersionSet& folder)
{
    const std::optional<std::int32_t> hw = NumberOf(hwRevision_);
    const bool shown = hw && *hw > 0 && *hw <= std::numeric_limits<std::uint8_t>::max();
    rows_.FolderRead(shown ? static_cast<std::uint8_t>(*hw) : scansFor_, folder);
}

void BenchRowSink::ShowFields(std::span<const FieldText> texts)
{
    for (const FieldText& text : texts) {
        ShowField(text.field, text.text);
    }
}

void BenchRowSink::PhaseBegan(const PhaseStart& phase)
{
    if (phase.row == ProgressRow::Log) {
        return;
    }
    transfer_ = HistoryTarget(SlotOf(phase));
    rows_.Transfer(key_, transfer_);
}

void BenchRowSink::PhaseMoved(ProgressRow row, unsigned percent)
{
    if (row != ProgressRow::Log) {
        rows_.Moved(key_, percent);
    }
}

void BenchRowSink::PhaseEnded(ProgressRow row, PhaseEnd end)
{
    if (row == ProgressRow::Log || end != PhaseEnd::Done || transfer_.empty()) {
        return;
    }
    rows_.Tell(key_, N_("{1} gesendet"), {EscapedText(transfer_)});
}

void BenchRowSink::Notice(const std::string& text, const std::string& caption)
{
    static_cast<void>(caption);
    rows_.Tell(key_, nullptr, {text});
}

bool BenchRowSink::AskToConfirm(const std::string& text, const std::string& caption)
{
    static_cast<void>(caption);
    rows_.Tell(key_, nullptr, {text});
    return true;
}

void BenchRowSink::TesterWaitIs(const TesterWait& wait)
{
    const bool away = wait.step == TesterWaitStep::ForReturn || wait.step == TesterWaitStep::ForLeaving;
    rows_.Away(key_, wait.kind == TesterWaitKind::Restart && away);
    if (wait.kind != TesterWaitKind::PowerCycle || wait.step == told_) {
        return;  // the seconds alone changed
    }
    told_ = wait.step;
    switch (wait.step) {
    case TesterWaitStep::ForLeaving: rows_.Tell(key_, N_("Tester abziehen und wieder anstecken")); break;
    case TesterWaitStep::ForReturn: rows_.Tell(key_, N_("Tester wieder anstecken")); break;
    case TesterWaitStep::Back:
    case TesterWaitStep::Over: break;
    }
}

} // namespace tolvane
