/*
 * Adapts void operations to the typed Run and releases waiting workers at shutdown.
 */
#include "app/wx/WindowCalls.h"

#include <wx/thread.h>

namespace tolvane::wx {

bool WindowCalls::OnWindowThread() { return wxThread::IsMain(); }

void WindowCalls::Run(std::function<void()> operation)
{
    Run<bool>(
        [operation = std::move(operation)]() {
            operation();
            return true;
        },
        false);
}

void WindowCalls::Shutdown()
{
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    for (const auto& call : shared_->pending) {
        // Marked under the lock, so a late window event cannot set the promise twice.
        call->answered = true;
        call->AnswerDefault();
    }
    shared_->pending.clear();
}

} // namespace tolvane::wx
