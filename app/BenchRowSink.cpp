#include "app/BenchRowSink.h"

#include <charconv>
#include <limits>
#include <optional>

#include "common/DisplayFormat.h"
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

// The window's word for a slot: "Bootloader", "Programm" (translated where
// drawn) or the flash module's name.
std::string SlotName(std::size_t slot)
{
    if (slot == kBootloaderSlot) {
        return "Bootloader";
    }
    return slot == kProgramSlot ? N_("Programm") : HistoryTarget(slot);
}

// A slot's version in the tester's; nothing for the program, which has none.
std::optional<std::uint32_t> VersionOf(const VersionSet& versions, std::size_t slot)
{
    if (slot == kBootloaderSlot) {
        return versions.Bootloader();
    }
    if (slot == kProgramSlot) {
        return std::nullopt;
    }
    return versions.Flash(slot - kFirstFlashSlot);
}

constexpr const char* kArrow = " \xE2\x86\x92 ";  // " → "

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
        versions_ = tester;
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
    const std::size_t slot = SlotOf(phase);
    transfer_ = SlotName(slot);
    // No poll runs during a transfer: the versions last read are those before.
    const std::optional<std::uint32_t> before = versions_ ? VersionOf(*versions_, slot) : std::nullopt;
    if (before) {
        before_.try_emplace(slot, *before);
    }
    rows_.Transfer(key_, transfer_);
}

void BenchRowSink::PhaseMoved(ProgressRow row, unsigned percent)
{
    if (row != ProgressRow::Log) {
        rows_.Moved(key_, percent);
    }
}

void BenchRowSink::PhaseEnded(ProgressRow, PhaseEnd) {}

void BenchRowSink::PassEnded(const UpdateOutcome& outcome)
{
    for (const std::size_t slot : SentSlots(outcome)) {
        const auto before = before_.find(slot);
        const std::optional<std::uint32_t> after = versions_ ? VersionOf(*versions_, slot) : std::nullopt;
        if (before == before_.end() || !after) {
            rows_.Tell(key_, N_("{1} gesendet"), {SlotName(slot)});
            continue;
        }
        std::string change = FormatVersionOrUnknown(before->second);
        change += kArrow;
        change += FormatVersionOrUnknown(*after);
        rows_.Tell(key_, N_("{1} gesendet: {2}"), {SlotName(slot), change});
    }
    before_.clear();
    rows_.TellPass(key_, outcome);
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
    rows_.Waits(key_, wait);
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
