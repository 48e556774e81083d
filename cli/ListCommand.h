#pragma once
// "list" (once, or with --watch until a stop: a line for every tester that
// arrives, leaves or changes) and the choice of tester for every command that talks to one:
// every attached tester, one line or one JSON object each, and the tester a
// run serves (--tester SELECTOR, or the only one attached; never a guess
// among several). Used by RunCli only; main thread.

#include <optional>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "cli/CommandLine.h"
#include "device/TesterSelector.h"
#include "status/TesterListing.h"
#include "status/TesterWatch.h"

namespace tolvane {
class HidBackend;
}

namespace tolvane::cli {

// "4712  hw 6  bootloader 2.60  /dev/hidraw0  port 1-2", or for a tester held
// elsewhere "in use by pid 4711 (tolvane-cli)  /dev/hidraw1  port 1-3".
std::string FormatListedTester(const ListedTester& listed);
std::string FormatListingText(const std::vector<ListedTester>& listing);
std::string FormatListingJson(const std::vector<ListedTester>& listing);

// "added    4712  hw 6  ...  port 1-2" (the event, then the tester as listed);
// {"format_version": 1, "event": "added", "tester": {...as in the listing}}.
std::string FormatWatchEventText(const TesterEvent& event);
std::string FormatWatchEventJson(const TesterEvent& event);

int RunListCommand(const CliCommand& command, const CliSystem& system, HidBackend& backend);

// The tester the run serves. Nothing chosen and nothing to say: *choice stays
// empty (no selector, at most one tester attached: the first free one, as
// ever). Returns the exit status when the run must end here (several testers
// and no selector: kExitUsage with the listing; a selector that matches none:
// kExitNoTester), else nothing.
std::optional<int> ChooseTester(const CliCommand& command, const CliSystem& system, HidBackend& backend,
                                std::optional<TesterChoice>& choice);
// The same for one selector: *choice is the tester it names, or the run
// ends with the status returned.
std::optional<int> ChooseTesterBy(const TesterSelector& selector, const CliSystem& system, HidBackend& backend,
                                  std::optional<TesterChoice>& choice);

} // namespace tolvane::cli
