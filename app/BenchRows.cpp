#include "app/BenchRows.h"

#include <algorithm>

#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "firmware/DueModules.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane {

namespace {

// PortOrderBefore compares arrivals; a row is ordered as its arrival would be.
bool RowBefore(const BenchTester& a, const BenchTester& b)
{
    Arrival first;
    first.key = a.key;
    first.sighting.node = a.node;
    first.sighting.port = a.port;
    Arrival second;
    second.key = b.key;
    second.sighting.node = b.node;
    second.sighting.port = b.port;
    return PortOrderBefore(first, second);
}

// The folder versions of a tester of this revision: its file pattern's.
std::size_t PatternOf(std::uint32_t hwRevision) { return hwRevision < kSecondPatternRevision ? 0 : 1; }

} // namespace

std::string TesterName(const BenchTester& tester)
{
    if (tester.serial) {
        return std::to_string(*tester.serial);
    }
    return EscapedText(tester.usbSerial.empty() ? tester.port.value_or(tester.node) : tester.usbSerial);
}

BenchRowTexts RowTexts(const BenchTester& tester, TextTranslation translate)
{
    BenchRowTexts texts;
    texts.key = tester.key;
    texts.serial = tester.serial ? std::to_string(*tester.serial) : EscapedText(tester.usbSerial);
    texts.hwRevision = tester.hwRevision ? std::to_string(*tester.hwRevision) : std::string();
    texts.port = EscapedText(tester.port.value_or(tester.node));
    texts.state = RowStateText(tester.facts, translate);
    texts.due = tester.due ? std::to_string(*tester.due) : std::string();
    texts.percent = tester.facts.state == ArrivalState::Serving ? tester.percent : 0;
    texts.last = tester.facts.last ? LastPassText(*tester.facts.last, translate) : std::string();
    return texts;
}

BenchTester* BenchRows::Find(const std::string& key)
{
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const BenchTester& t) { return t.key == key; });
    return found == rows_.end() ? nullptr : &*found;
}

void BenchRows::Due(BenchTester& tester)
{
    if (!tester.versions || !tester.hwRevision || !folders_[PatternOf(*tester.hwRevision)]) {
        tester.due.reset();
        return;
    }
    const VersionSet& files = *folders_[PatternOf(*tester.hwRevision)];
    tester.due = static_cast<unsigned>(DueFrom(*tester.versions, files, static_cast<std::uint8_t>(*tester.hwRevision)).Count());
}

void BenchRows::Change(const std::string& key, const std::function<bool(BenchTester&)>& change)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        BenchTester* const row = Find(key);
        if (row == nullptr || !change(*row)) {
            return;
        }
        wake = Changed();
    }
    if (wake && wake_) {
        wake_();  // outside the lock: the window may take the rows at once
    }
}

bool BenchRows::Changed()
{
    const bool first = !changed_;
    changed_ = true;
    return first;
}

void BenchRows::Arrived(const std::string& key, const std::string& node, const std::optional<std::string>& port,
                        const std::string& usbSerial)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (Find(key) != nullptr) {
            return;
        }
        BenchTester tester;
        tester.key = key;
        tester.node = node;
        tester.port = port;
        tester.usbSerial = usbSerial;
        rows_.insert(std::upper_bound(rows_.begin(), rows_.end(), tester, RowBefore), tester);
        wake = Changed();
    }
    if (wake && wake_) {
        wake_();
    }
}

void BenchRows::Left(const std::string& key)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        const auto end = std::remove_if(rows_.begin(), rows_.end(), [&](const BenchTester& t) { return t.key == key; });
        if (end == rows_.end()) {
            return;
        }
        rows_.erase(end, rows_.end());
        wake = Changed();
    }
    if (wake && wake_) {
        wake_();
    }
}

void BenchRows::Held(const std::string& key, const std::optional<TesterHolder>& holder)
{
    Change(key, [&](BenchTester& row) {
        if (row.facts.heldBy == holder) {
            return false;
        }
        row.facts.heldBy = holder;
        return true;
    });
}

void BenchRows::Identified(const std::string& key, std::optional<std::int32_t> serial, std::uint32_t hwRevision,
                           const VersionSet& versions)
{
    Change(key, [&](BenchTester& row) {
        if (!row.hwRevision) {
            const std::string serialText = serial ? std::to_string(*serial) : std::string(kUnknownText);
            row.serial = serial;
            events_.push_back({TesterName(row), N_("Tester verbunden: SN {1}, HW {2}"),
                               {serialText, std::to_string(hwRevision)}, std::nullopt});
        }
        row.serial = serial;
        row.hwRevision = hwRevision;
        row.versions = versions;
        row.reread = false;
        Due(row);
        return true;
    });
}

void BenchRows::FolderRead(std::uint8_t hwRevision, const std::optional<VersionSet>& files)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        const std::size_t pattern = PatternOf(hwRevision);
        std::optional<VersionSet>& folder = folders_[pattern];
        const bool same = folder.has_value() == files.has_value() && (!files || folder->words == files->words);
        if (same) {
            return;
        }
        folder = files;
        for (BenchTester& row : rows_) {
            if (row.hwRevision && PatternOf(*row.hwRevision) == pattern) {
                Due(row);
            }
        }
        wake = Changed();
    }
    if (wake && wake_) {
        wake_();
    }
}

void BenchRows::PassBegan(const std::string& key)
{
    Change(key, [&](BenchTester& row) {
        row.facts.state = ArrivalState::Serving;
        row.facts.wait.reset();
        row.facts.transfer.reset();
        row.facts.last.reset();
        row.percent = 0;
        return true;
    });
}

void BenchRows::Transfer(const std::string& key, const std::string& what)
{
    Change(key, [&](BenchTester& row) {
        if (row.facts.state != ArrivalState::Serving) {
            // A pass whose row had not counted anything due: it is one all the same.
            row.facts.state = ArrivalState::Serving;
            row.facts.wait.reset();
            row.facts.last.reset();
        }
        row.facts.transfer = what;
        row.percent = 0;
        return true;
    });
}

void BenchRows::Moved(const std::string& key, unsigned percent)
{
    Change(key, [&](BenchTester& row) {
        if (row.percent == percent) {
            return false;
        }
        row.percent = percent;
        return true;
    });
}

void BenchRows::Waits(const std::string& key, const TesterWait& wait)
{
    Change(key, [&](BenchTester& row) {
        if (row.facts.wait == wait) {
            return false;
        }
        row.facts.wait = wait;
        return true;
    });
}

void BenchRows::PassEnded(const std::string& key, const LastPass& last)
{
    Change(key, [&](BenchTester& row) {
        row.facts.state = last.endedWell ? ArrivalState::Served : ArrivalState::Failed;
        row.facts.wait.reset();
        row.facts.transfer.reset();
        row.facts.last = last;
        row.percent = 0;
        row.reread = true;
        return true;
    });
}

BenchNews BenchRows::Take()
{
    const std::lock_guard lock(mutex_);
    changed_ = false;
    BenchNews news{rows_, {}};
    news.events.swap(events_);
    return news;
}

void BenchRows::Tell(const std::string& key, const char* sentence, std::vector<std::string> values)
{
    Change(key, [&](BenchTester& row) {
        events_.push_back({TesterName(row), sentence, std::move(values), std::nullopt});
        return true;
    });
}

void BenchRows::TellPass(const std::string& key, const UpdateOutcome& outcome)
{
    Change(key, [&](BenchTester& row) {
        events_.push_back({TesterName(row), nullptr, {}, outcome});
        return true;
    });
}

std::vector<BenchTester> BenchRows::Rows() const
{
    const std::lock_guard lock(mutex_);
    return rows_;
}

std::optional<BenchTester> BenchRows::Row(const std::string& key) const
{
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const BenchTester& t) { return t.key == key; });
    return found == rows_.end() ? std::nullopt : std::optional<BenchTester>(*found);
}

std::vector<std::string> BenchRows::DueKeys() const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const BenchTester& row : rows_) {
        if (row.Free() && row.due.value_or(0) > 0) {
            keys.push_back(row.key);
        }
    }
    return keys;
}

} // namespace tolvane
