#pragma once
// What a job tells whoever runs it, and the few questions it asks: the texts
// of the tester's identity, of the folder's versions and of the status line,
// each phase of a transfer as it begins, moves and ends (the one report of
// progress: the window's rows and the command line's lines are both drawn
// from it, nobody samples a counter), the flash module being worked on, which of the
// tester's jobs may be started, notices, a question with its answer, and a
// file to show. The jobs below the front ends know only this.
//
// Implemented by the front ends: the window's model of what it shows (in
// app/, its window operations carried to the window thread) and the command
// line's console (in cli/).
//
// Threads: every call comes from the thread that runs the session's jobs;
// each implementation says how it hands a call to another thread. The texts
// given are valid only during the call.
//
// The sink also carries the run's context (common/RunContext.h), which its
// creator keeps alive for as long as the sink: every job is handed the sink,
// so every job reaches the context through it.

#include <span>
#include <string>
#include <string_view>

#include "common/ImageSignatures.h"
#include "common/RunContext.h"
#include "common/VersionSet.h"

namespace tolvane {

// The texts a job fills in, one each.
enum class TesterField {
    HwRevision,
    Serial,
    BootloaderVersion,  // the tester's
    ModuleVersion,      // the tester's, of the program module shown
    FlashVersion,       // the tester's, of the flash module shown
    BootloaderFile,     // the firmware folder's
    ModuleFile,
    FlashFile,
    Status,             // the status line
};

// The rows with a progress bar and text ("40%", "Fertig" or empty).
enum class ProgressRow { Bootloader, Program, Flash, Log };

// One transfer shown on a progress row: the bootloader, the program, one
// flash module, the service log.
struct PhaseStart {
    ProgressRow row = ProgressRow::Bootloader;
    // Flash: the module's index in the flash list; -1 for the other rows.
    int flashModule = -1;
    // Which of its row's phases in this job it is, from 1, and how many the
    // job expects when it begins (flash module 5 of 13); 1 of 1 elsewhere.
    unsigned place = 1;
    unsigned count = 1;
};

// A whole transfer, in the percent that PhaseMoved tells.
inline constexpr unsigned kFullPercent = 100;

enum class PhaseEnd {
    Done,     // its transfer went over (bootloader: the tester is back after its restart)
    Failed,   // a command of it failed; the job cleans up next
    Stopped,  // the job was asked to stop; nothing more is sent
};

// The two waits of a pass for its tester after the bootloader: the tester's
// own restart (it leaves the bus and comes back by itself; nobody is to pull
// it meanwhile), and an old tester's power cycle after the "Achtung" box (the
// technician unplugs it and plugs it in again).
enum class TesterWaitKind { Restart, PowerCycle };

enum class TesterWaitStep {
    ForLeaving,  // the tester is still there: about to restart, or to be unplugged
    ForReturn,   // it has left: restarting, or to be plugged in again
    Back,        // it came back: the wait is over
    Over,        // the wait ended without its return: time up, a stop, or it never left
};

// Where such a wait stands. Told at its start, at each step and whenever the
// whole seconds left change (not at every look at the bus); Back or Over
// ends it.
struct TesterWait {
    TesterWaitKind kind = TesterWaitKind::Restart;
    TesterWaitStep step = TesterWaitStep::Over;
    // Of the wait's bound, in whole seconds rounded up: 0 once it ran out.
    unsigned secondsLeft = 0;
    friend bool operator==(const TesterWait&, const TesterWait&) = default;
};

// The jobs a technician may start on the tester.
enum class JobButton { Update, ReadLog, Report };

struct FieldText {
    TesterField field;
    std::string_view text;
};

class JobSink {
public:
    explicit JobSink(RunContext& run) : run_(run) {}
    JobSink(const JobSink&) = delete;
    JobSink& operator=(const JobSink&) = delete;
    virtual ~JobSink() = default;

    // The run this sink belongs to (see RunContext for who may change what).
    RunContext& Run() { return run_; }
    const RunContext& Run() const { return run_; }

    // --- texts: taken at once, shown at the next ShowChanges ---
    virtual void ShowField(TesterField field, std::string_view text) = 0;
    // Several fields as one step: nobody sees some of them changed and the
    // others not (a whole row of versions).
    virtual void ShowFields(std::span<const FieldText> texts) = 0;

    // --- progress, shown like the texts: every phase that runs is told,
    // each event once and in order ---
    virtual void PhaseBegan(const PhaseStart& phase) = 0;
    // The phase's transfer reached this whole percent, told once for each
    // new value; a log that outgrew its size passes 100.
    virtual void PhaseMoved(ProgressRow row, unsigned percent) = 0;
    virtual void PhaseEnded(ProgressRow row, PhaseEnd end) = 0;
    // The update's three progress rows emptied as one step (the pass is over).
    virtual void ClearUpdateProgress() = 0;
    // The log's row emptied (its job is over).
    virtual void ClearLogProgress() = 0;
    // What was told since the last call belongs together: show it now.
    virtual void ShowChanges() = 0;
    // The folder's signatures as the scan found them; only the window shows
    // them (in its folder note).
    virtual void ShowFolderSignatures(const FolderSignatureNote& note) { static_cast<void>(note); }

    // --- versions: the tester's once its identity was read again, the
    // firmware folder's after each scan (for whoever shows what is due);
    // a sink that shows no such thing keeps nothing ---
    virtual void TesterVersionsRead(const VersionSet& tester) { (void)tester; }
    virtual void FolderVersionsRead(const VersionSet& folder) { (void)folder; }

    // --- the modules on show ---
    // Which program module and which flash module the technician looks at:
    // their versions are the ones shown (-1 or past the list: none).
    virtual int ShownModule() = 0;
    virtual int ShownFlashModule() = 0;
    // The flash module being worked on, shown from now on.
    virtual void ShowFlashModule(int index) = 0;

    // Whether the technician may start that job now.
    virtual void SetButtonLive(JobButton button, bool live) = 0;

    // A poll found the tester first (before its identity is read), or found
    // it gone (before its identity is reset); also inside a pass that waits
    // for its tester's return.
    virtual void TesterCame() {}
    virtual void TesterLeft() {}

    // --- notices and questions; each returns once it was dealt with ---
    // A notice with its caption (empty: the program's name).
    virtual void Notice(const std::string& text, const std::string& caption) = 0;
    // Asks the technician to do something and confirm it: true once
    // confirmed, false when nobody confirmed it.
    virtual bool AskToConfirm(const std::string& text, const std::string& caption) = 0;
    // Whether the confirm just given already means that the tester was
    // unplugged and is back (the command line's technician says so with
    // Enter). Otherwise the pass waits for the tester to leave and return
    // after the answer.
    virtual bool ConfirmMeansPowerCycled() const { return false; }
    // Where the pass's wait for a restarting or power-cycled tester stands.
    virtual void TesterWaitIs(const TesterWait& wait) { static_cast<void>(wait); }
    // Shows a file the job wrote in the desktop's viewer, without waiting
    // for the viewer.
    virtual void ShowFile(const std::string& path) = 0;

private:
    RunContext& run_;
};

} // namespace tolvane
