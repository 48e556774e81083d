#include "app/BenchPasses.h"

#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/BenchRowSink.h"
#include "app/PassFailureTexts.h"
#include "app/CloseSignals.h"
#include "service/Startup.h"
#include "service/UpdateStation.h"
#include "status/PermissionHint.h"

namespace tolvane {

namespace {

// One lane's front: its row's sink, and the row told when its pass begins.
class RowLane final : public LaneFront {
public:
    RowLane(RunContext& run, BenchRows& rows, std::string key, bool shown)
        : sink_(run, rows, key), rows_(rows), key_(std::move(key)), shown_(shown)
    {
    }

    JobSink& Sink() override { return sink_; }
    void StartupMessage(const std::string& text) override { rows_.Tell(key_, nullptr, {text}); }
    void Judged(TesterLane&) override {}
    std::optional<UnsentLane> PassBegins(TesterLane&) override
    {
        began_ = true;
        if (shown_) {
            rows_.PassBegan(key_);
        }
        return std::nullopt;
    }
    void PassEnded(TesterLane& lane) override { sink_.PassEnded(lane.outcome); }
    void Recorded(const TesterLane&, const std::vector<std::string>& problems) override
    {
        for (const std::string& problem : problems) {
            rows_.Tell(key_, nullptr, {problem});
        }
    }
    void ScanBegins(const std::string&) override {}
    void ScanEnded(const std::string&, std::uint8_t) override {}

    // Whether the lane's end belongs on the row: a pass it showed, a tester
    // found unfit for one, or a pass that sent something (its row had not
    // counted anything due: not read yet, or against files since changed).
    bool Shows(const TesterLane& lane) const
    {
        return (shown_ && (began_ || lane.unsent.has_value())) || (lane.passRan && lane.keep);
    }

private:
    BenchRowSink sink_;
    BenchRows& rows_;
    const std::string key_;
    const bool shown_;
    bool began_ = false;  // the lane's thread; read on the station's after it ended
};

// The lane's last pass, a failed one's step and reason as the window words them.
std::optional<LastPass> ShownLastPass(const TesterLane& lane)
{
    std::optional<LastPass> last = LastPassOf(lane);
    const UpdateOutcome& outcome = lane.outcome;
    if (last && !last->endedWell && lane.passRan && outcome.end == UpdateEnd::Failed &&
        outcome.fault != UpdateFault::NoTester) {
        last->shownStep = [outcome](TextTranslation translate) { return FailedStepText(outcome, translate); };
        last->shownReason = [fault = outcome.fault](TextTranslation translate) { return std::string(translate(FaultText(fault))); };
    }
    return last;
}

} // namespace

// One station of the bench: its images, its stop flag, the rows' front and
// the thread it runs on.
struct BenchPasses::Station final : StationFront {
    Station(BenchRows& rows, bool allRows) : rows(rows), allRows(allRows) {}

    LaneFront& LaneStarts(StationLane& lane) override
    {
        lane.lane.program = HistoryProgram::Window;
        // "Alle aktualisieren" shows the testers with something due; the
        // station shows every arrival it serves.
        const std::optional<BenchTester> row = rows.Row(lane.key);
        const bool shown = allRows || (row && row->due.value_or(0) > 0);
        const std::lock_guard lock(frontsMutex);
        fronts.push_back(std::make_unique<RowLane>(lane.lane.run, rows, lane.key, shown));
        byLane.push_back(&lane.lane);
        return *fronts.back();
    }
    void Added(const Arrival&) override {}
    void Removed(const Arrival&) override {}
    void Result(const StationLane& lane) override
    {
        const RowLane* front = nullptr;
        {
            const std::lock_guard lock(frontsMutex);
            for (std::size_t i = 0; i < byLane.size(); ++i) {
                if (byLane[i] == &lane.lane) {
                    front = fronts[i].get();
                }
            }
        }
        const std::optional<LastPass> last = ShownLastPass(lane.lane);
        if (front != nullptr && front->Shows(lane.lane) && last) {
            rows.PassEnded(lane.key, *last);
        }
    }

    BenchRows& rows;
    const bool allRows;
    SharedByte keepRunning;
    FirmwareImages images;
    bool imagesReserved = false;
    std::unique_ptr<UpdateStation> station;
    std::mutex frontsMutex;  // guards fronts and byLane (the station's thread adds, Result reads)
    std::vector<std::unique_ptr<RowLane>> fronts;
    std::vector<const TesterLane*> byLane;
    std::atomic<bool> ended{false};
    std::thread thread;
};

BenchPasses::BenchPasses(HidBackend& backend, const RunContext& run, BenchRows& rows, LaneRecords& records)
    : backend_(backend), run_(run), rows_(rows), records_(records)
{
}

BenchPasses::~BenchPasses() { Stop(); }

std::unique_ptr<BenchPasses::Station> BenchPasses::Start(const std::string& folder, bool allRows)
{
    refusal_.clear();
    auto station = std::make_unique<Station>(rows_, allRows);
    const StartupMessage say = [this](const std::string& text) { refusal_ = text; };
    station->imagesReserved = AllocateImageBuffers(station->images, say, run_);
    if (!station->imagesReserved) {
        return nullptr;
    }
    UpdateRequest request;
    request.choices.autoMode = true;
    request.bootloaderNs = true;
    request.firmwareFolder = folder;
    station->keepRunning.Raise();
    station->station = std::make_unique<UpdateStation>(
        StationSetup{backend_, station->images, folder, request, run_, HistoryProgram::Window, PermissionHintText(),
                     records_, station->keepRunning},
        *station);
    return station;
}

void BenchPasses::End(std::unique_ptr<Station>& station)
{
    if (!station) {
        return;
    }
    station->keepRunning.Clear();
    if (station->thread.joinable()) {
        station->thread.join();
    }
    station->station.reset();  // the lanes' sessions before the images they sent
    if (station->imagesReserved) {
        ReleaseImageBuffers(station->images);
    }
    station.reset();
}

bool BenchPasses::UpdateAll(const std::string& folder)
{
    Reap();
    if (updateAll_ || automatic_) {
        return false;
    }
    updateAll_ = Start(folder, false);
    if (!updateAll_) {
        return false;
    }
    Station* const station = updateAll_.get();
    return Launch(updateAll_, [station] {
        station->station->ServeAttachedOnce();
        station->ended.store(true);
    });
}

bool BenchPasses::Automatic(bool on, const std::string& folder)
{
    if (!on) {
        if (automatic_) {
            automatic_->station->StartNoNewLanes();
            automaticEnding_ = true;
        }
        return true;
    }
    Reap();
    if (updateAll_ || automatic_) {
        return false;
    }
    automatic_ = Start(folder, true);
    if (!automatic_) {
        return false;
    }
    Station* const station = automatic_.get();
    return Launch(automatic_, [station] {
        station->station->Run();
        station->ended.store(true);
    });
}

bool BenchPasses::Launch(std::unique_ptr<Station>& station, const std::function<void()>& body)
{
    try {
        // The passes never have a transfer cut short by a close signal: the
        // window takes those.
        const CloseSignalsBlocked notForThePasses;
        station->thread = std::thread(body);
        return true;
    } catch (const std::system_error& error) {
        refusal_ = error.what();
        End(station);
        return false;
    }
}

bool BenchPasses::UpdatingAll() const { return updateAll_ && !updateAll_->ended.load(); }

void BenchPasses::Reap()
{
    if (updateAll_ && updateAll_->ended.load()) {
        End(updateAll_);
    }
    if (automatic_ && automaticEnding_ && automatic_->ended.load()) {
        End(automatic_);
        automaticEnding_ = false;
    }
}

void BenchPasses::Stop()
{
    End(updateAll_);
    End(automatic_);
    automaticEnding_ = false;
}

} // namespace tolvane
