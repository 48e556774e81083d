#include "cli/ProgressWatcher.h"


namespace tolvane::cli {

ProgressSample SampleProgress(const ConsoleSink& sink, const TesterSession& s)
{
    ProgressSample sample;
    // The flash list first: a selection seen here is never newer than the
    // flash byte read after it.
    const FlashListState flash = sink.FlashList();
    sample.flashModule = flash.selection;
    sample.flashSelections = flash.selections;
    sample.flashValueAtSelection = flash.valueAtSelection;
    sample.values[kBootloaderChannel] = s.BootloaderProgress.Load();
    sample.values[kProgramChannel] = s.ProgramProgress.Load();
    sample.values[kFlashChannel] = s.FlashProgress.Load();
    sample.values[kLogChannel] = s.LogProgress.Load();
    return sample;
}

ProgressWatcher::ProgressWatcher(ProgressTracker& tracker, const ConsoleSink& sink, const TesterSession& session,
                                 Milliseconds interval)
    : tracker_(tracker), sink_(sink), session_(session), interval_(interval)
{
}

void ProgressWatcher::Start()
{
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(stopMutex_);
        stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void ProgressWatcher::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
    tracker_.Take(SampleProgress(sink_, session_));
    tracker_.Finish();
}

void ProgressWatcher::Run()
{
    std::unique_lock lock(stopMutex_);
    while (!stop_) {
        lock.unlock();
        tracker_.Take(SampleProgress(sink_, session_));
        lock.lock();
        stopped_.wait_for(lock, interval_, [this] { return stop_; });
    }
}

} // namespace tolvane::cli
