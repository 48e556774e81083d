#pragma once
// The bench window's model: a row per attached tester, in USB port order,
// with what the row shows (serial, hardware revision, port, state, how many
// modules are due against the firmware folder, the progress of the pass in
// flight and the last result, which stays until the next pass on that
// tester), and which testers "Alle aktualisieren" takes. Kept as facts; the
// texts are made where they are drawn, in the window's language.
//
// Written by the bench's threads (its look at the bus, each tester's pass),
// read by the window thread. Every call takes the model's lock. The window is
// woken, never polls: the first change after it last took the rows calls
// wake (on the thread that made the change), and further changes until the
// next Take only mark the rows, so a pass's progress reaches the window once
// per take, whatever the number of testers.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Translatable.h"
#include "common/VersionSet.h"
#include "device/TesterHolder.h"
#include "firmware/UpdateOutcome.h"
#include "status/BenchRow.h"

namespace tolvane {

struct BenchTester {
    std::string key;  // the station's arrival key: its port, or its node
    std::string node;
    std::optional<std::string> port;
    std::optional<std::int32_t> serial;        // as the tester reported it; nothing where not read
    std::string usbSerial;                     // the USB descriptor's, for a tester not asked yet
    std::optional<std::uint32_t> hwRevision;   // nothing where not read
    std::optional<VersionSet> versions;        // the tester's, once read
    std::optional<unsigned> due;               // modules due; nothing until versions and folder are known
    BenchRowFacts facts;                       // its state as status/BenchRow tells it
    unsigned percent = 0;                      // of the transfer in flight
    bool reread = false;                       // its pass ended: its identity and versions are to be read again

    bool Free() const { return !facts.heldBy && facts.state != ArrivalState::Serving; }
};

// A line of the bench's event list, named after its tester: a marked
// sentence, translated where it is drawn, and its values; or, without a
// sentence, a text of its own (a job's notice), its one value; or a pass's
// result, said as the panel says it.
struct BenchEvent {
    std::string tester;  // "4711", or the port where the serial is not known
    const char* sentence = nullptr;
    std::vector<std::string> values;
    std::optional<UpdateOutcome> pass;
};

// What the window takes: every row in port order, and the events since.
struct BenchNews {
    std::vector<BenchTester> rows;
    std::vector<BenchEvent> events;
};

// "4711", else the USB descriptor's serial, else the port (or node).
std::string TesterName(const BenchTester& tester);

// A row as the window draws it.
struct BenchRowTexts {
    std::string key;
    std::string serial;
    std::string hwRevision;
    std::string port;
    std::string state;
    std::string due;
    unsigned percent = 0;
    std::string last;

    bool operator==(const BenchRowTexts&) const = default;
};

BenchRowTexts RowTexts(const BenchTester& tester, TextTranslation translate);

class BenchRows {
public:
    explicit BenchRows(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
    BenchRows(const BenchRows&) = delete;
    BenchRows& operator=(const BenchRows&) = delete;

    // A tester found on the bus; nothing changes for one already there.
    void Arrived(const std::string& key, const std::string& node, const std::optional<std::string>& port,
                 const std::string& usbSerial);
    void Left(const std::string& key);
    // Another program holds it (nothing: it is free again).
    void Held(const std::string& key, const std::optional<TesterHolder>& holder);
    // Its identity and versions, as a look or a pass read them; the first
    // time also a line for the event list.
    void Identified(const std::string& key, std::optional<std::int32_t> serial, std::uint32_t hwRevision,
                    const VersionSet& versions);
    // The firmware folder's versions after a scan for a tester of hwRevision
    // (nothing: no folder read). They count for the rows of that revision's
    // file pattern only: testers below kSecondPatternRevision take other
    // bootloader and program files than those from it on.
    void FolderRead(std::uint8_t hwRevision, const std::optional<VersionSet>& files);

    // A pass on it began: its last result goes, its progress starts at 0.
    void PassBegan(const std::string& key);
    // A transfer in flight (on a row whose pass had not begun, it begins).
    void Transfer(const std::string& key, const std::string& what);
    void Moved(const std::string& key, unsigned percent);
    // The pass waits for its tester (its restart, its power cycle), or the wait is over.
    void Waits(const std::string& key, const TesterWait& wait);
    void PassEnded(const std::string& key, const LastPass& last);

    // A line for the event list about the tester of key (kept as long as
    // the row is known; a row that left is named as it was last seen).
    void Tell(const std::string& key, const char* sentence, std::vector<std::string> values = {});
    // A line for the event list with a pass's result on the tester of key.
    void TellPass(const std::string& key, const UpdateOutcome& outcome);

    // Every row in port order and the events since the last Take; the
    // changes are marked as seen: the next one wakes the window again.
    BenchNews Take();
    // The same without marking anything (the bench's threads, tests).
    std::vector<BenchTester> Rows() const;
    std::optional<BenchTester> Row(const std::string& key) const;

    // "Alle aktualisieren": every free tester with something due, in port order.
    std::vector<std::string> DueKeys() const;

private:
    BenchTester* Find(const std::string& key);
    void Due(BenchTester& tester);
    // Changes the row of key (change: false when nothing changed) and wakes
    // the window for the first change since its last Take.
    void Change(const std::string& key, const std::function<bool(BenchTester&)>& change);
    // Marks a change (the lock held); true for the first since the last Take.
    bool Changed();

    std::function<void()> wake_;
    mutable std::mutex mutex_;  // guards everything below
    std::vector<BenchTester> rows_;  // in port order
    std::array<std::optional<VersionSet>, 2> folders_;  // by file pattern (PatternOf)
    std::vector<BenchEvent> events_;  // since the last Take
    bool changed_ = false;
};

} // namespace tolvane
