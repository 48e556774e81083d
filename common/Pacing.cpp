#include "common/Pacing.h"

#include <thread>
#include <utility>

namespace tolvane {

namespace {
Pacer& InstalledPacer()
{
    static Pacer pacer;
    return pacer;
}
} // namespace

void PauseWorker(Milliseconds duration)
{
    if (const Pacer& pacer = InstalledPacer()) {
        pacer(duration);
        return;
    }
    std::this_thread::sleep_for(duration);
}

void SetPacerForTests(Pacer pacer) { InstalledPacer() = std::move(pacer); }

} // namespace tolvane
