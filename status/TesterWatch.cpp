#include "status/TesterWatch.h"

#include <algorithm>

#include "device/HidBackend.h"

namespace tolvane {

namespace {

const ListedTester* FindNode(const std::vector<ListedTester>& testers, const std::string& node)
{
    const auto found = std::find_if(testers.begin(), testers.end(),
                                    [&node](const ListedTester& listed) { return listed.node == node; });
    return found != testers.end() ? &*found : nullptr;
}

// Asked, and nothing came back: a tester that is silent, or one leaving.
bool ReadNothing(const ListedTester& listed)
{
    return !listed.Unasked() && !listed.serial && !listed.hwRevision && !listed.bootloader;
}

} // namespace

ReplyLimits WatchReplyLimits(const RunContext& run) { return {run.watchReplyMs, run.watchReplyMs}; }

TesterWatch::TesterWatch(HidBackend& backend, const ReplyLimits& limits, const SharedByte& keepRunning)
    : backend_(backend), limits_(limits), keepRunning_(keepRunning)
{
}

bool TesterWatch::StillThere(const ListedTester& listed)
{
    const std::vector<HidInterfaceInfo> present = TesterInterfaces(backend_);
    return std::any_of(present.begin(), present.end(), [&listed](const HidInterfaceInfo& info) {
        return info.path == listed.node && info.port.has_value() == listed.port.has_value();
    });
}

ListedTester TesterWatch::Again(const ListedTester& before, const HidInterfaceInfo& info)
{
    const std::optional<TesterHolder> holder = backend_.HeldBy(info.path);
    if (holder) {
        if (before.heldBy == holder) {
            return before;
        }
        // As the listing shows a held tester: where it is and who has it.
        ListedTester held;
        held.node = info.path;
        held.port = info.port;
        held.heldBy = holder;
        return held;
    }
    // Asked again only when it could not be asked before, did not answer or
    // has moved: a tester that answered once keeps its identity until a
    // holder has had it.
    if (before.Unasked() || ReadNothing(before) || before.port != info.port) {
        return ListTester(backend_, info, limits_, keepRunning_);
    }
    return before;
}

std::vector<TesterEvent> TesterWatch::Look()
{
    const std::vector<HidInterfaceInfo> present = TesterInterfaces(backend_);
    std::vector<TesterEvent> events;
    for (const ListedTester& listed : known_) {
        const bool stays = std::any_of(present.begin(), present.end(),
                                       [&listed](const HidInterfaceInfo& info) { return info.path == listed.node; });
        if (!stays) {
            events.push_back({TesterEventKind::Removed, listed});
        }
    }
    std::vector<ListedTester> now;
    for (const HidInterfaceInfo& info : present) {
        const ListedTester* before = FindNode(known_, info.path);
        ListedTester listed = before == nullptr ? ListTester(backend_, info, limits_, keepRunning_) : Again(*before, info);
        if (ReadNothing(listed) && !StillThere(listed)) {
            // It left while it was asked (or its port went first).
            if (before != nullptr) {
                events.push_back({TesterEventKind::Removed, *before});
            }
            continue;
        }
        if (before == nullptr) {
            events.push_back({TesterEventKind::Added, listed});
        } else if (listed != *before) {
            events.push_back({TesterEventKind::Changed, listed});
        }
        now.push_back(std::move(listed));
    }
    known_ = std::move(now);
    return events;
}

} // namespace tolvane
