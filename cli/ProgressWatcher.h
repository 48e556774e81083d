#pragma once
// A small thread that does for the command line what the window's timer does
// for the progress bars: every interval it samples the four progress bytes
// (and the flash list) and hands them to a ProgressTracker.
//
// Start and Stop from the thread that runs the jobs; the tracker is used by
// the watcher thread while it runs and by Stop's caller after it has ended.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/ConsoleSink.h"
#include "device/TesterSession.h"
#include "cli/ProgressTracker.h"
#include "common/Pacing.h"

namespace tolvane::cli {

ProgressSample SampleProgress(const ConsoleSink& sink, const TesterSession& session);

class ProgressWatcher {
public:
    ProgressWatcher(ProgressTracker& tracker, const ConsoleSink& sink, const TesterSession& session,
                    Milliseconds interval);
    ~ProgressWatcher() { Stop(); }
    ProgressWatcher(const ProgressWatcher&) = delete;
    ProgressWatcher& operator=(const ProgressWatcher&) = delete;

    void Start();
    // Ends the thread, then takes one last sample and ends a bar still drawn.
    void Stop();

private:
    void Run();

    ProgressTracker& tracker_;
    const ConsoleSink& sink_;
    const TesterSession& session_;
    const Milliseconds interval_;
    std::thread thread_;
    std::mutex stopMutex_;  // guards stop_
    std::condition_variable stopped_;
    bool stop_ = false;
};

} // namespace tolvane::cli
