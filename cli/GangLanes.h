#pragma once
// One tester of an update of several testers, from its choice to its summary
// line: its console, session and sink (its lines named after it), the judgement
// whether its pass may run, the pass with its result line and history record,
// and its summary text. "update --all" runs a lane per attached tester at
// once; the update station a lane per arrival.
//
// A lane is started and judged on one thread; from then on only the thread
// that runs its pass touches it, and the thread that started it reads it again
// after that thread has ended.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliJobs.h"
#include "cli/CliRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsoleSink.h"
#include "cli/SharedLines.h"
#include "common/RunContext.h"
#include "device/TesterSelector.h"
#include "device/TesterSession.h"
#include "service/ServiceRun.h"
#include "common/SharedByte.h"

namespace tolvane {
class HidBackend;
}

namespace tolvane::cli {

struct Lane {
    // keepRunning: the run's one stop flag, the same for every lane.
    explicit Lane(SharedByte& keepRunning) : service(keepRunning) {}

    TesterChoice choice;
    std::optional<TesterSelector> selector;  // the --tester that chose it, if one did
    // Its serial number once read, else @PORT or its node: what opens its
    // lines. Set before any thread writes with it.
    std::string name;
    std::optional<std::int32_t> serial;
    RunContext run;
    CliSystem system;  // standard output and error named after it
    std::unique_ptr<Console> console;
    // Its session, started as every run is; it sends from the images that
    // every lane shares, so it reserves none of its own.
    ServiceRun service;
    std::unique_ptr<ConsoleSink> sink;
    bool heldElsewhere = false;   // skipped: another program holds it
    bool ready = false;           // its pass is to run
    int status = kExitDone;
    TesterUpdate update;
    std::string said;  // its last failure or stop line
    // Ended before its pass began, other than by a stop (which leaves the
    // testers untouched and unrecorded): the record's outcome ("skipped",
    // "refused", "failed"), step and reason, as the history keeps them.
    struct Unsent {
        std::string outcome;
        std::string step;
        std::string reason;
    };
    std::optional<Unsent> unsent;
};

// Start-up's steps and the one set of images every lane's pass sends from;
// false (and said) when they could not be had. The caller releases them
// (ReleaseImageBuffers) after the last pass.
bool StartSharedImages(FirmwareImages& images, Console& console, const CliSystem& system);

// The lane's console, sink and session; its tester looked for once. keyboard
// guards standard input: one tester's prompt at a time.
bool StartLane(Lane& lane, const CliCommand& command, const CliSystem& system, HidBackend& backend,
               SharedLines& out, SharedLines& err, std::mutex& keyboard);

// Whether the lane's tester can be updated: found, free, the one named,
// answering (lane.ready). What stands in its way is said on its lines.
void JudgeLane(Lane& lane, const CliCommand& command, FirmwareImages& images, const std::string& folder);

// Testers below kSecondPatternRevision take other bootloader and program
// files than those from it on; one scan serves one of the two.
bool SamePatterns(std::uint8_t a, std::uint8_t b);
// "*.boo, *.fir": the bootloader and program files of the revision.
std::string PatternsText(std::uint8_t revision);

JobContext LaneContext(Lane& lane, const CliCommand& command, FirmwareImages& images, const std::string& folder,
                       ProgressReport progress = {});

// The lane's pass on images that other passes share: its progress (JSON lines
// with --json), its result line with --json, and its record added to the
// history under records (the history's and the journal's guard).
void RunLanePass(Lane& lane, const CliCommand& command, FirmwareImages& images, const std::string& folder,
                 SharedLines& out, std::mutex& records);

// {"event":"result", ...the members of the pass's history record}.
std::string ResultLine(const HistoryRecord& record);

// A lane that ended before its pass began (lane.unsent): its result line with
// --json and its record in the history, as a pass gives them.
void KeepUnsentLane(Lane& lane, const CliCommand& command, SharedLines& out);

// "updated: bootloader, flash.bmw", "nothing due", "failed at FlashData for
// flash.fls: no reply in time", "stopped: ...", "skipped: ...".
std::string SummaryText(const Lane& lane);

// The summary, a line per lane, on standard output (standard error with
// --json), and the run's exit status: kExitStopped when a stop cut a pass,
// else kExitFailed when one failed or was skipped, else kExitDone.
int EndWithSummary(const CliCommand& command, const CliSystem& system, const std::vector<const Lane*>& lanes);

} // namespace tolvane::cli
