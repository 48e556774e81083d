#pragma once
// What one run serves for its whole life: the firmware images of its folder,
// the session of its tester, the selector it was started for, its stop flag
// and the one-shot requests its front end raises, the program's folder and
// the journal its records also go to. Nothing of it is process-wide: the
// window has one, each tester of the command line's update has one.
//
// The front end builds it on its main thread and starts it up
// (service/Startup.h) before any job runs, and releases it after the last
// job has ended. In between the jobs' thread owns the images, the session's
// job-thread members and the journal; the flags are SharedBytes with one
// raising and one clearing side each (see below).

#include <memory>
#include <optional>
#include <string>

#include "common/ImageSlot.h"
#include "common/SharedByte.h"
#include "device/TesterSelector.h"
#include "device/TesterSession.h"
#include "history/HistoryJournal.h"
#include "service/AutoPassHold.h"

namespace tolvane {

// A technician's requests to the run's jobs: the front end raises one, the
// job that takes it clears it.
struct RunRequests {
    SharedByte update;  // "Update:": the next pass runs as asked for by hand
    SharedByte log;     // the log file was chosen: the next log download takes it
    SharedByte report;  // "Druckbericht": the next service report
    SharedByte autoTicked;  // Auto mode ticked: a failed pass no longer holds it
};

struct ServiceRun {
    // keepRunning: the run's stop flag, which outlives it. The window owns
    // one for its run; the command line hands its one flag (the signals'
    // stop) to its run, or to each run of an update of several testers.
    explicit ServiceRun(SharedByte& keepRunning) : keepRunning(keepRunning) {}
    ServiceRun(const ServiceRun&) = delete;
    ServiceRun& operator=(const ServiceRun&) = delete;
    // Releases what start-up reserved (service/Startup.h: EndRun).
    ~ServiceRun();

    FirmwareImages images;
    std::unique_ptr<TesterSession> session;
    // The one tester the run serves (--tester); nothing: the first free one,
    // then that one by its USB port. Set before any job runs.
    std::optional<TesterSelector> tester;
    // Raised while the run's jobs may go on: the front end raises it before
    // the first job and drops it to stop them (a close, a signal); a job
    // stops after the exchange in flight. The service cycle raises it again
    // as its last act, so whoever waits for the cycle knows it has left.
    SharedByte& keepRunning;
    RunRequests requests;
    // Whether Auto mode waits after a failed pass (jobs' thread).
    AutoPassHold autoHold;
    // The folder of the executable with its trailing separator (the report's
    // template is looked for there first); empty when it cannot be learned.
    std::string programFolder;
    // The records' copy in the systemd journal: one per run, so a failed send
    // is told once. Whether a record goes there is read for each record.
    HistoryJournal journal{SendToSystemJournal};
};

} // namespace tolvane
