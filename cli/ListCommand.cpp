#include "cli/ListCommand.h"

#include <algorithm>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "common/Pacing.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "common/JsonWriter.h"
#include "status/TesterWatch.h"

namespace tolvane::cli {

namespace {

constexpr const char* kPrefix = "tolvane-cli: ";
constexpr const char* kColumnGap = "  ";
constexpr const char* kUnknownPort = "-";
// The watch looks at the bus as often as the window's worker polls it.
constexpr Milliseconds kWatchPause = kCyclePause;

std::string HolderText(const TesterHolder& holder)
{
    if (holder.pid <= 0) {
        return Tr("in use by another program");
    }
    const std::string pid = std::to_string(holder.pid);
    // A process names itself.
    return holder.program.empty() ? FillIn(Tr("in use by pid {1}"), {pid})
                                  : FillIn(Tr("in use by pid {1} ({2})"), {pid, EscapedText(holder.program)});
}

std::string IdentityText(const ListedTester& listed)
{
    if (listed.heldBy) {
        return HolderText(*listed.heldBy);
    }
    if (listed.permissionDenied) {
        return Tr("permission denied");
    }
    const std::string unknown = Tr(kUnknownText);
    return (listed.serial ? std::to_string(*listed.serial) : unknown) + kColumnGap + "hw " +
           (listed.hwRevision ? std::to_string(*listed.hwRevision) : unknown) + kColumnGap + "bootloader " +
           (listed.bootloader ? FormatVersion(*listed.bootloader) : unknown);
}

// The listing under the run's own stop flag (a stop ends the queries after
// the exchange in flight).
std::vector<ListedTester> CurrentListing(const CliSystem& system, HidBackend& backend)
{
    RaiseRunningFlag(system);
    return ListTesters(backend, system.run.replyLimits, *system.keepRunning);
}

void WriteListedTester(JsonWriter& json, const ListedTester& listed)
{
    json.BeginObject();
    json.Key("serial").IntOrNull(listed.serial);
    json.Key("hw_revision").IntOrNull(listed.hwRevision);
    json.Key("bootloader").IntOrNull(listed.bootloader);
    json.Key("bootloader_text");
    listed.bootloader ? json.String(FormatVersion(*listed.bootloader)) : json.Null();
    json.Key("node").String(listed.node);
    json.Key("port");
    listed.port ? json.String(*listed.port) : json.Null();
    json.Key("held_by");
    if (listed.heldBy) {
        json.BeginObject().Key("pid").Int(listed.heldBy->pid).Key("name").String(listed.heldBy->program).EndObject();
    } else {
        json.Null();
    }
    json.EndObject();
}

const char* EventName(TesterEventKind kind)
{
    switch (kind) {
    case TesterEventKind::Added: return N_("added");
    case TesterEventKind::Removed: return N_("removed");
    case TesterEventKind::Changed: return N_("changed");
    }
    return "";
}

} // namespace

std::string FormatListedTester(const ListedTester& listed)
{
    return IdentityText(listed) + kColumnGap + EscapedText(listed.node) + kColumnGap + "port " +
           (listed.port ? EscapedText(*listed.port) : std::string(kUnknownPort));
}

std::string FormatListingText(const std::vector<ListedTester>& listing)
{
    std::string text;
    for (const ListedTester& listed : listing) {
        text += FormatListedTester(listed) + "\n";
    }
    return text;
}

std::string FormatListingJson(const std::vector<ListedTester>& listing)
{
    JsonWriter json;
    json.BeginDocument().Key("testers").BeginArray();
    for (const ListedTester& listed : listing) {
        WriteListedTester(json, listed);
    }
    json.EndArray().EndObject();
    return json.Text() + "\n";
}

std::string FormatWatchEventText(const TesterEvent& event)
{
    std::string name = Tr(EventName(event.kind));
    constexpr std::size_t kEventWidth = 7;  // "removed", "changed"
    name.resize(std::max(name.size(), kEventWidth), ' ');
    return name + kColumnGap + FormatListedTester(event.tester) + "\n";
}

std::string FormatWatchEventJson(const TesterEvent& event)
{
    JsonWriter json;
    json.BeginDocument().Key("event").String(EventName(event.kind)).Key("tester");
    WriteListedTester(json, event.tester);
    json.EndObject();
    return json.Text() + "\n";
}

namespace {

// Until a stop: a line per event, a look at the bus every kWatchPause.
int WatchTesters(const CliCommand& command, const CliSystem& system, HidBackend& backend)
{
    RaiseRunningFlag(system);
    TesterWatch watch(backend, WatchReplyLimits(system.run), *system.keepRunning);
    while (system.keepRunning->IsRaised()) {
        for (const TesterEvent& event : watch.Look()) {
            system.out(command.json ? FormatWatchEventJson(event) : FormatWatchEventText(event));
        }
        if (system.outputLost && !system.outputLost().empty()) {
            return kExitDone;  // nobody reads the events any more; RunCli says so
        }
        PauseWorker(system.run, kWatchPause);
    }
    return kExitStopped;
}

} // namespace

int RunListCommand(const CliCommand& command, const CliSystem& system, HidBackend& backend)
{
    if (command.watch) {
        return WatchTesters(command, system, backend);
    }
    const std::vector<ListedTester> listing = CurrentListing(system, backend);
    system.out(command.json ? FormatListingJson(listing) : FormatListingText(listing));
    if (!system.keepRunning->IsRaised()) {
        return kExitStopped;
    }
    return kExitDone;
}

std::optional<int> ChooseTester(const CliCommand& command, const CliSystem& system, HidBackend& backend,
                                std::optional<TesterChoice>& choice)
{
    choice.reset();
    if (!command.tester) {
        if (CountTesters(backend) <= 1) {
            return std::nullopt;
        }
        std::string text = kPrefix + std::string(Tr("several testers are attached; choose one with --tester SERIAL, "
                                                    "--tester @PORT or --tester NODE:")) +
                           "\n";
        for (const ListedTester& listed : CurrentListing(system, backend)) {
            text += "  " + FormatListedTester(listed) + "\n";
        }
        system.err(text);
        return kExitUsage;
    }
    return ChooseTesterBy(*command.tester, system, backend, choice);
}

std::optional<int> ChooseTesterBy(const TesterSelector& selector, const CliSystem& system, HidBackend& backend,
                                  std::optional<TesterChoice>& choice)
{
    choice = ChooseWithoutQueries(backend, selector);
    bool unasked = false;
    if (!choice && selector.kind == TesterSelector::Kind::Serial) {
        const std::vector<ListedTester> listing = CurrentListing(system, backend);
        if (!system.keepRunning->IsRaised()) {
            // Stopped while the testers were asked: whatever was found is not served.
            system.err(kPrefix + std::string(Tr("interrupted")) + "\n");
            return kExitStopped;
        }
        const std::vector<ListedTester> matching = MatchingTesters(listing, selector);
        if (matching.size() > 1) {
            std::string text =
                kPrefix + FillIn(Tr("several testers match --tester {1}; choose one with --tester @PORT or --tester NODE:"),
                                 {EscapedText(selector.Text())}) +
                "\n";
            for (const ListedTester& listed : matching) {
                text += "  " + FormatListedTester(listed) + "\n";
            }
            system.err(text);
            return kExitUsage;
        }
        if (!matching.empty()) {
            choice = TesterChoice{matching.front().node, matching.front().port};
        }
        for (const ListedTester& listed : listing) {
            unasked = unasked || listed.Unasked();
        }
    }
    if (choice) {
        return std::nullopt;
    }
    const std::string text =
        kPrefix + FillIn(unasked ? Tr("no tester matches --tester {1} (testers held by another program could not be "
                                      "asked their serial number)")
                                 : Tr("no tester matches --tester {1}"),
                         {EscapedText(selector.Text())});
    system.err(text + "\n");
    return kExitNoTester;
}

} // namespace tolvane::cli
