#include "app/BenchLook.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "app/BenchRowSink.h"
#include "common/EscapedText.h"
#include "common/Translatable.h"
#include "device/HidBackend.h"
#include "device/TesterSession.h"
#include "firmware/FolderScan.h"
#include "service/TesterLane.h"
#include "status/BenchRow.h"
#include "status/ConnectionPoll.h"
#include "status/TesterListing.h"
#include "status/TesterWatch.h"

namespace tolvane {

BenchLook::BenchLook(HidBackend& backend, RunContext& run, const SharedByte& keepRunning, BenchRows& rows,
                     FirmwareImages& images)
    : backend_(backend), run_(run), keepRunning_(keepRunning), rows_(rows), images_(images)
{
}

void BenchLook::UseFolder(std::string folder)
{
    const std::lock_guard lock(folderMutex_);
    folder_ = std::move(folder);
}

std::string BenchLook::Folder() const
{
    const std::lock_guard lock(folderMutex_);
    return folder_;
}

void BenchLook::Look(Passes passes)
{
    std::vector<StationSighting> seen;
    std::vector<std::optional<TesterHolder>> holders;
    for (const HidInterfaceInfo& info : TesterInterfaces(backend_)) {
        std::optional<TesterHolder> holder = backend_.HeldBy(info.path);
        // A tester a pass of ours holds is no other program's.
        const bool elsewhere = holder && holder->pid != getpid();
        seen.push_back({info.path, info.port, info.usbSerial.value_or(""), elsewhere});
        holders.push_back(elsewhere ? holder : std::nullopt);
    }
    for (const StationChange& change : book_.Look(seen)) {
        if (change.kind == StationChange::Kind::Arrived) {
            const StationSighting& sighting = change.arrival.sighting;
            rows_.Arrived(change.arrival.key, sighting.node, sighting.port, sighting.serial);
            unread_.insert(change.arrival.key);
        }
    }
    // A row whose tester is gone leaves, unless its pass follows the tester
    // through its restart.
    for (const BenchTester& row : rows_.Rows()) {
        if (book_.Find(row.key) == nullptr && row.facts.state != ArrivalState::Serving) {
            rows_.Tell(row.key, N_("Tester getrennt"));
            rows_.Left(row.key);
            unread_.erase(row.key);
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::string key = ArrivalKey(seen[i]);
        const std::optional<BenchTester> before = rows_.Row(key);
        if (!before) {
            continue;
        }
        if (before->reread) {
            unread_.insert(key);
        }
        if (before->facts.heldBy == holders[i]) {
            continue;
        }
        if (holders[i]) {
            const TesterHolder& holder = *holders[i];
            if (!holder.program.empty() && holder.pid > 0) {
                rows_.Tell(key, N_("In Benutzung: {1}, pid {2}"),
                           {EscapedText(holder.program), std::to_string(holder.pid)});
            } else {
                rows_.Tell(key, nullptr, {InUseText(holder, Untranslated)});
            }
        } else {
            unread_.insert(key);  // the holder may have changed it
        }
        rows_.Held(key, holders[i]);
    }
    // While passes run they scan the folder for themselves; the due counts
    // are taken again after them.
    if (passes == Passes::None) {
        // Once for each file pattern on the bench (a revision of each).
        std::vector<std::uint8_t> revisions;
        for (const BenchTester& row : rows_.Rows()) {
            const auto revision = static_cast<std::uint8_t>(row.hwRevision.value_or(0));
            if (row.hwRevision && std::none_of(revisions.begin(), revisions.end(), [&](std::uint8_t scanned) {
                    return SamePatterns(scanned, revision);
                })) {
                revisions.push_back(revision);
            }
        }
        if (revisions.empty()) {
            revisions.push_back(0);
        }
        const std::string folder = Folder();
        for (const std::uint8_t revision : revisions) {
            BenchRowSink folderSink(run_, rows_, std::string(), revision);
            ScanFirmwareFolder(images_, revision, folder, folderSink);
        }
    }
    if (passes == Passes::UpdateAll) {
        return;
    }
    for (const Arrival& arrival : book_.Arrivals()) {
        if (!keepRunning_.IsRaised()) {
            break;
        }
        const std::optional<BenchTester> row = rows_.Row(arrival.key);
        const bool mayRead = passes == Passes::None || (row && row->facts.last.has_value());
        if (unread_.count(arrival.key) > 0 && mayRead && row && row->Free() && !arrival.sighting.heldElsewhere &&
            !backend_.HeldBy(arrival.sighting.node)) {
            Identify(arrival);
        }
    }
}

void BenchLook::Identify(const Arrival& arrival)
{
    TesterSession session(backend_, WatchReplyLimits(run_), keepRunning_);
    session.Device().Serve(TesterChoice{arrival.sighting.node, arrival.sighting.port});
    BenchRowSink sink(run_, rows_, arrival.key);
    if (PollConnection(session, sink) != PollResult::Connected || session.HwRevision.Load() == 0) {
        return;  // asked again at the next look
    }
    unread_.erase(arrival.key);  // the sink has given the row what the poll read
}

} // namespace tolvane
