#include "service/TesterLane.h"

#include "common/EscapedText.h"
#include "device/CHidDevice.h"
#include "device/HidBackend.h"
#include "device/TesterHolder.h"
#include "device/TesterSession.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/UpdateEngine.h"
#include "history/HistoryRecords.h"
#include "history/HistoryTester.h"
#include "history/RecordKeeping.h"
#include "service/Startup.h"
#include "status/ConnectionPoll.h"

namespace tolvane {

namespace {

constexpr const char* kStoppedOutcome = "stopped";

std::vector<std::string> Keep(LaneRecords& records, const HistoryRecord& record)
{
    if (!records.folder) {
        return {};
    }
    const std::lock_guard lock(records.guard);
    return KeepServiceRecord(*records.folder, records.journal, record, records.access);
}

} // namespace

bool StartLane(TesterLane& lane, HidBackend& backend, LaneFront& front)
{
    lane.service.tester = lane.selector;
    const StartupMessage show = [&front](const std::string& text) { front.StartupMessage(text); };
    if (!StartRun(lane.service, backend, show, lane.run, RunImages::Shared)) {
        lane.startFailed = true;
        return false;
    }
    TesterSession& session = *lane.service.session;
    session.Device().Serve(lane.choice);
    JobSink& sink = front.Sink();
    ResetIdentity(session, sink);
    session.RefreshRequest.Clear();
    PollConnection(session, sink);
    return true;
}

void JudgeLane(TesterLane& lane, std::string_view permissionHint)
{
    const TesterSession& session = *lane.service.session;
    lane.readiness = JudgeReadiness(session, lane.selector);
    if (session.Connected.IsRaised()) {
        lane.serial = TesterAsRead(session).serial;
    }
    const auto failed = [&lane](std::string reason) {
        lane.unsent = UnsentLane{"failed", kLaneIdentityStep, std::move(reason)};
    };
    switch (lane.readiness.state) {
    case Readiness::Held: lane.unsent = UnsentLane{"skipped", "", InUseLine(*lane.readiness.holder)}; return;
    case Readiness::PermissionDenied: failed(std::string(permissionHint)); return;
    case Readiness::NotFound: failed(kLaneNotFound); return;
    case Readiness::OtherSerial:
        failed(FillIn(kLaneOtherSerial,
                      {EscapedText(lane.selector->Text()), EscapedText(session.Device().Choice()->node),
                       session.Identity.serial}));
        return;
    case Readiness::NotAnswering: failed(kLaneNotAnswering); return;
    case Readiness::HeldWhileStopped:
    case Readiness::Stopped: return;
    case Readiness::Ready: break;
    }
    lane.ready = true;
}

void RunLanePass(TesterLane& lane, const FirmwareImages& images, LaneRecords& records, LaneFront& front)
{
    if (std::optional<UnsentLane> refused = front.PassBegins(lane)) {
        lane.unsent = std::move(refused);
        KeepUnsentLane(lane, records, front);
        return;
    }
    TesterSession& session = *lane.service.session;
    JobSink& sink = front.Sink();
    // Read before the pass, though few start a phase: what the pass changes
    // cannot be read back from before it afterwards.
    HistoryJobRun run = BeginHistoryRun(session, lane.program);
    lane.outcome = RunUpdatePassOnSharedImages(session, images, lane.request, sink);
    if (session.StopRequested()) {
        RereadTesterAfterStop(session, sink);
    }
    EndHistoryRun(session, run);
    lane.passRan = true;
    lane.record = UpdateHistoryRecord(run, lane.outcome);
    lane.keep = UpdatePassStartedAPhase(lane.outcome);
    front.PassEnded(lane);
    front.Recorded(lane, lane.keep ? Keep(records, lane.record) : std::vector<std::string>{});
}

void KeepUnsentLane(TesterLane& lane, LaneRecords& records, LaneFront& front)
{
    if (!lane.unsent || lane.unsentKept) {
        return;
    }
    lane.unsentKept = true;
    const TesterSession& session = *lane.service.session;
    HistoryJobRun run = BeginHistoryRun(session, lane.program);
    EndHistoryRun(session, run);
    lane.record = UnsentUpdateRecord(run, lane.unsent->outcome, lane.unsent->step, lane.unsent->reason);
    lane.keep = true;
    front.Recorded(lane, Keep(records, lane.record));
}

LaneEnd EndOfLane(const TesterLane& lane)
{
    if (lane.passRan) {
        if (lane.record.outcome == kStoppedOutcome) {
            return LaneEnd::Stopped;
        }
        return lane.record.outcome == kOutcomeDone ? LaneEnd::Done : LaneEnd::Failed;
    }
    if (lane.startFailed || lane.unsent) {
        return LaneEnd::Failed;
    }
    // Judged fit, or not judged yet: no pass began, as a stop leaves it.
    return LaneEnd::Stopped;
}

std::optional<LastPass> LastPassOf(const TesterLane& lane)
{
    if (!lane.passRan && !lane.unsent) {
        return std::nullopt;
    }
    const HistoryRecord& record = lane.record;
    if (!lane.passRan && !lane.unsentKept) {
        // Its record is not made yet: what it will say.
        return LastPass{false, lane.unsent->step, lane.unsent->reason, {}, {}};
    }
    return LastPass{EndOfLane(lane) == LaneEnd::Done, record.step, record.reason, {}, {}};
}

void RereadTesterAfterStop(TesterSession& session, JobSink& sink)
{
    ResetIdentity(session, sink);
    session.RefreshRequest.Raise();
    PollConnection(session, sink);
}

bool SamePatterns(std::uint8_t a, std::uint8_t b)
{
    return (a < kSecondPatternRevision) == (b < kSecondPatternRevision);
}

} // namespace tolvane
