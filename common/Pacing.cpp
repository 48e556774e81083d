/*
 * Takes the worker's pauses through the run's pacer if there is one, otherwise by sleeping.
 */
#include "common/Pacing.h"

#include <thread>

#include "common/RunContext.h"

namespace tolvane {

void PauseWorker(const RunContext& run, Milliseconds duration)
{
    if (run.pacer) {
        run.pacer(duration);
        return;
    }
    std::this_thread::sleep_for(duration);
}

} // namespace tolvane
