#pragma once
// The bench's passes, on the update station of the service floor
// (service/UpdateStation.h): "Alle aktualisieren" gives every free tester a
// lane of its own, all at once (ServeAttachedOnce), and the rows of those with
// something due show their pass; "Automatisch" runs the station until it is
// unticked, every tester attached and every one plugged in later served once
// per arrival; unticked, it serves no new arrival and the passes in flight
// finish. Each lane reports to its row's sink (BenchRowSink), so its row
// shows the transfer in flight, its percent and the tester's restart; its
// result stays on the row as the last result until the next pass on that
// tester. One history record per pass per tester, as the command line's
// lanes keep them, for the window's program. The two never run at once.
//
// Window thread: every member. The station runs on a thread of its own, each
// lane on its own; they reach the rows only (BenchRows is locked).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/BenchRows.h"
#include "common/RunContext.h"
#include "service/TesterLane.h"

namespace tolvane {

class HidBackend;

class BenchPasses {
public:
    // All must outlive the passes; records: the history (and journal) every
    // pass's record goes to.
    BenchPasses(HidBackend& backend, const RunContext& run, BenchRows& rows, LaneRecords& records);
    ~BenchPasses();  // Stop
    BenchPasses(const BenchPasses&) = delete;
    BenchPasses& operator=(const BenchPasses&) = delete;

    // "Alle aktualisieren" with the folder's images; false (and nothing
    // started) while passes of either kind run, or when the images could not
    // be reserved (Refusal says why).
    bool UpdateAll(const std::string& folder);
    // "Automatisch" ticked (the station serves from now on; false when it
    // could not start, see Refusal) or unticked (no tester is served anew;
    // the passes in flight go on to their end, taken up by Reap).
    bool Automatic(bool on, const std::string& folder);

    // "Alle aktualisieren"'s passes run (their end is taken up by Reap).
    bool UpdatingAll() const;
    bool AutomaticOn() const { return automatic_ != nullptr && !automaticEnding_; }
    // "Automatisch" was unticked and its passes in flight have not all ended.
    bool AutomaticEnding() const { return automatic_ != nullptr && automaticEnding_; }
    // Takes up the passes of "Alle aktualisieren", and those of an unticked
    // "Automatisch", once they have all ended.
    void Reap();
    // Every pass ends after its chunk in flight; returns once all have.
    void Stop();

    // Why the last UpdateAll or Automatic(true) could not start (empty: it did).
    const std::string& Refusal() const { return refusal_; }

private:
    struct Station;

    // allRows: every lane's row shows its pass (the station's arrivals),
    // else only those with something due.
    std::unique_ptr<Station> Start(const std::string& folder, bool allRows);
    // Runs body on the station's thread; false (the station ended) when no thread could start.
    bool Launch(std::unique_ptr<Station>& station, const std::function<void()>& body);
    void End(std::unique_ptr<Station>& station);

    HidBackend& backend_;
    const RunContext& run_;
    BenchRows& rows_;
    LaneRecords& records_;
    std::unique_ptr<Station> updateAll_;
    std::unique_ptr<Station> automatic_;
    bool automaticEnding_ = false;  // unticked: it serves no new arrival
    std::string refusal_;
};

} // namespace tolvane
