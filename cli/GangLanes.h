#pragma once
// The command line's side of a lane (service/TesterLane.h), one tester of an
// update of several: its lines named after it, its console and sink, what it
// says of the lane's steps, its exit status, and its summary text. "update
// --all" runs a lane per attached tester at once; the update station a lane
// per arrival.
//
// Threads as the lane's (service/TesterLane.h): built, started and judged on
// one thread, then only the thread that runs its pass touches it, and the
// thread that started it reads it again after that thread has ended.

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
#include "cli/ProgressTracker.h"
#include "cli/SharedLines.h"
#include "common/VersionSet.h"
#include "history/ServiceHistory.h"
#include "service/TesterLane.h"

namespace tolvane {
class HidBackend;
}

namespace tolvane::cli {

// What the lanes of one run share; it outlives them.
struct LaneBench {
    const CliCommand& command;
    const CliSystem& system;
    HidBackend& backend;
    Console& console;  // the run's own: the scan's lines
    FirmwareImages& images;
    const std::string& folder;
    SharedLines& out;
    SharedLines& err;
    std::mutex keyboard;  // guards standard input: one tester's prompt at a time
};

// The records of every lane of the run: the run's history and journal.
void SetLaneRecords(LaneRecords& records, const CliSystem& system);

class CliLane final : public LaneFront {
public:
    // lane: its choice (and selector) set; this sets its run, request and
    // program as the command asks.
    CliLane(TesterLane& lane, LaneBench& bench);

    JobSink& Sink() override { return *sink_; }
    void StartupMessage(const std::string& text) override;
    void Judged(TesterLane& lane) override;
    std::optional<UnsentLane> PassBegins(TesterLane& lane) override;
    void PassEnded(TesterLane& lane) override;
    void Recorded(const TesterLane& lane, const std::vector<std::string>& problems) override;
    void ScanBegins(const std::string& folder) override;
    void ScanEnded(const std::string& folder, std::uint8_t hwRevision) override;

    // A line of its own ("tolvane-cli: " first).
    void Say(const std::string& text);
    // The failure (or stop) in one line on its lines, kept for the summary.
    void Fail(const std::string& what);
    void Stopped(const std::string& what);
    JobContext Context();

    TesterLane& lane;
    // Its serial number once read, else @PORT or its node: what opens its
    // lines. Set before any thread writes with it.
    std::string name;
    int status = kExitDone;
    std::string said;  // its last failure or stop line

private:
    LaneBench& bench_;
    CliSystem system_;  // standard output and error named after it
    std::unique_ptr<Console> console_;
    std::unique_ptr<ConsoleSink> sink_;
    // Its pass's: the versions before it, the revision its images were
    // scanned for, and its progress.
    VersionSet before_;
    std::uint8_t scanRevision_ = 0;
    std::optional<ProgressTracker> tracker_;
};

// Start-up's steps and the one set of images every lane's pass sends from;
// false (and said) when they could not be had. The caller releases them
// (ReleaseImageBuffers) after the last pass.
bool StartSharedImages(FirmwareImages& images, Console& console, const CliSystem& system);

// "*.boo, *.fir": the bootloader and program files of the revision.
std::string PatternsText(std::uint8_t revision);

// The record's reason for a refusal: its outcome says "refused" already.
std::string WithoutRefusedPrefix(std::string text);

// {"event":"result", ...the members of the pass's history record}.
std::string ResultLine(const HistoryRecord& record);

// "updated: bootloader, flash.bmw", "nothing due", "failed at FlashData for
// flash.fls: no reply in time", "stopped: ...", "skipped: ...".
std::string SummaryText(const CliLane& lane);

// The summary, a line per lane, on standard output (standard error with
// --json), and the run's exit status: kExitStopped when a stop cut a pass,
// else kExitFailed when one failed or was skipped, else kExitDone.
int EndWithSummary(const CliCommand& command, const CliSystem& system, const std::vector<const CliLane*>& lanes);

} // namespace tolvane::cli
