#pragma once
// One tester's run among several that go on at once ("update --all", each
// arrival at the update station, the bench's "Alle aktualisieren"): the
// tester chosen, its run context and its run (ServiceRun, with the one stop
// flag that every lane of the run shares), the judgement whether its pass may
// run, its pass on the images that every lane shares, its one history record
// (and the journal's), the record of a lane that ended before its pass, and
// what a front end reads for its summary and its row. The lane prints
// nothing: its front end hands it a sink and a LaneFront, which says to the
// technician what the lane did, and reads the lane's members afterwards.
//
// Threads: a lane is started and judged on one thread; from then on only
// the thread that runs its pass touches it (and calls its LaneFront), and the
// thread that started it reads it again after that thread has ended.
// LaneRecords is shared by every lane of the run and guards itself.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ImageSlot.h"
#include "common/JobSink.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "common/Translatable.h"
#include "device/TesterSelector.h"
#include "firmware/UpdateOutcome.h"
#include "firmware/UpdateRequest.h"
#include "history/HistoryFile.h"
#include "history/ServiceHistory.h"
#include "service/RunReadiness.h"
#include "service/ServiceRun.h"
#include "status/BenchRow.h"

namespace tolvane {

class HidBackend;
class HistoryJournal;
class TesterLane;

// Why a judged tester gets no pass, as its record keeps it (untranslated;
// the front end says them in the technician's language).
inline constexpr const char* kLaneNotFound = N_("the tester was not found");
inline constexpr const char* kLaneNotAnswering = N_("the tester was found but does not answer");
// {1} the selector, {2} the tester's node, {3} the serial it reports.
inline constexpr const char* kLaneOtherSerial =
    N_("no tester matches --tester {1}: the tester at {2} reports serial {3}");
// The record's step of a lane that failed before its pass.
inline constexpr const char* kLaneIdentityStep = "identity";

// A lane that ended before its pass began, other than by a stop (which leaves
// the tester untouched and unrecorded): its record's outcome ("skipped",
// "refused", "failed"), step and reason, as the history keeps them.
struct UnsentLane {
    std::string outcome;
    std::string step;
    std::string reason;
};

// How a lane ended, for a summary and a row.
enum class LaneEnd {
    Done,     // its pass ended well (nothing due too)
    Failed,   // its start, its judgement or its pass failed; skipped or refused
    Stopped,  // a stop came before its pass or cut it
};

// Where every lane's records go: the service history's folder (nothing: the
// run keeps none), the journal (nothing: switched off) and how the history's
// lock is waited for; one guard for the history and the journal's notes.
struct LaneRecords {
    std::optional<std::filesystem::path> folder;
    HistoryJournal* journal = nullptr;
    HistoryAccess access;
    std::mutex guard;
};

// What a lane's front end does for it: the sink its jobs report to, and what
// it says of the lane's steps. Every call comes from the lane's own thread of
// the moment (see the top), Sink() at any of them.
class LaneFront {
public:
    virtual ~LaneFront() = default;
    virtual JobSink& Sink() = 0;
    // A start-up message of the lane's run (out of memory).
    virtual void StartupMessage(const std::string& text) = 0;
    // Just before the pass: why the front end refuses it (its question about
    // the cable could not be answered, say), having said so; nothing: it runs.
    virtual std::optional<UnsentLane> PassBegins(TesterLane& lane) = 0;
    // The pass has ended (lane.outcome, lane.record): the front end may make
    // the record stricter before it is kept (a cable prompt that got no answer).
    virtual void PassEnded(TesterLane& lane) = 0;
    // The lane's record as it was kept (or not: lane.keep), and what went
    // wrong keeping it; after a pass, and after KeepUnsentLane.
    virtual void Recorded(const TesterLane& lane, const std::vector<std::string>& problems) = 0;
    // After StartLane failed, or after JudgeLane: what stands in the way of
    // the lane's pass, if anything, said.
    virtual void Judged(TesterLane& lane) = 0;
    // The update station scans the folder for this lane's pass, for the
    // tester's hardware revision: before, and after.
    virtual void ScanBegins(const std::string& folder) = 0;
    virtual void ScanEnded(const std::string& folder, std::uint8_t hwRevision) = 0;
};

class TesterLane {
public:
    // keepRunning: the run's one stop flag, the same for every lane.
    explicit TesterLane(SharedByte& keepRunning) : service(keepRunning) {}
    TesterLane(const TesterLane&) = delete;
    TesterLane& operator=(const TesterLane&) = delete;

    // Set by the front end before StartLane.
    TesterChoice choice;
    std::optional<TesterSelector> selector;  // the --tester that chose it, if one did
    RunContext run;                          // what its sink carries (the front end builds the sink on it)
    UpdateRequest request;                   // the pass it runs
    HistoryProgram program = HistoryProgram::CommandLine;

    // Its session, started as every run is; it sends from the images that
    // every lane shares, so it reserves none of its own.
    ServiceRun service;

    // What the lane did, for its front end.
    bool startFailed = false;
    RunReadiness readiness;              // its judgement
    std::optional<std::int32_t> serial;  // as the tester reported it
    bool ready = false;                  // its pass is to run (the front end may still refuse it)
    bool passRan = false;
    UpdateOutcome outcome;               // its pass's
    HistoryRecord record;                // its pass's, or its unsent record
    bool keep = false;                   // the record went (or goes) into the history
    std::optional<UnsentLane> unsent;
    bool unsentKept = false;
};

// The lane's run on backend (sending from shared images), its tester served,
// and looked at once through the front's sink; false when start-up failed
// (said through front.StartupMessage; lane.startFailed).
bool StartLane(TesterLane& lane, HidBackend& backend, LaneFront& front);

// Whether the lane's tester can be updated: found, free, the one named,
// answering (lane.ready), with lane.readiness, lane.serial and, for a tester
// that is unfit, lane.unsent. permissionHint: the record's reason when this
// user may not open the tester (the front end's udev hint).
void JudgeLane(TesterLane& lane, std::string_view permissionHint);

// The lane's pass on images that other passes share: the front's PassBegins,
// the pass (the tester read again after a stop), PassEnded, its record kept
// under records when the pass started a phase, Recorded. A pass the front
// refuses leaves its unsent record instead.
void RunLanePass(TesterLane& lane, const FirmwareImages& images, LaneRecords& records, LaneFront& front);

// A lane that ended before its pass began (lane.unsent): its record kept,
// once, and Recorded told.
void KeepUnsentLane(TesterLane& lane, LaneRecords& records, LaneFront& front);

LaneEnd EndOfLane(const TesterLane& lane);

// How the lane's pass ended, for a bench row ("Fertig", "Fehlgeschlagen:
// step, reason"), from its record; nothing when it left none (not judged
// yet, or stopped before its pass).
std::optional<LastPass> LastPassOf(const TesterLane& lane);

// After a stop the last identity refresh may predate what the job changed:
// the tester is read again, or, when it does not answer, its versions are
// left unknown. Never what was read before the job.
void RereadTesterAfterStop(TesterSession& session, JobSink& sink);

// Testers below kSecondPatternRevision take other bootloader and program
// files than those from it on; one scan serves one of the two.
bool SamePatterns(std::uint8_t a, std::uint8_t b);

} // namespace tolvane
