#pragma once
// What a job tells whoever runs it, and the few questions it asks: the texts
// of the tester's identity, of the folder's versions and of the status line,
// the progress of each row, the flash module being worked on, which of the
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

#include "common/RunContext.h"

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

// The rows with a progress text ("40%", "Fertig" or empty).
enum class ProgressRow { Bootloader, Program, Flash, Log };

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
    virtual void ShowProgress(ProgressRow row, std::string_view text) = 0;
    // The update's three progress rows emptied as one step.
    virtual void ClearUpdateProgress() = 0;
    // What was told since the last call belongs together: show it now.
    virtual void ShowChanges() = 0;

    // --- the modules on show ---
    // Which program module and which flash module the technician looks at:
    // their versions are the ones shown (-1 or past the list: none).
    virtual int ShownModule() = 0;
    virtual int ShownFlashModule() = 0;
    // The flash module being worked on, shown from now on.
    virtual void ShowFlashModule(int index) = 0;

    // Whether the technician may start that job now.
    virtual void SetButtonLive(JobButton button, bool live) = 0;

    // --- notices and questions; each returns once it was dealt with ---
    // A notice with its caption (empty: the program's name).
    virtual void Notice(const std::string& text, const std::string& caption) = 0;
    // Asks the technician to do something and confirm it: true once
    // confirmed, false when nobody confirmed it.
    virtual bool AskToConfirm(const std::string& text, const std::string& caption) = 0;
    // Shows a file the job wrote in the desktop's viewer, without waiting
    // for the viewer.
    virtual void ShowFile(const std::string& path) = 0;

private:
    RunContext& run_;
};

} // namespace tolvane
