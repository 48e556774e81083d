#pragma once
// Carries the worker's window operations (list selections, button states,
// message boxes, the viewer) to the window thread and lets the worker wait for
// the answer. The window thread never waits for the worker: it runs the
// operation when its event loop gets to it.
//
// Shutdown: once the dialog has started ending, an operation that was asked
// for and not yet run, or is asked for later, is answered at once with its
// default, so a worker can never hang on a window that is gone.
//
// Run: worker thread (on the window thread it runs the operation directly).
// Shutdown: window thread.

#include <wx/event.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>

namespace tolvane::wx {

class WindowCalls {
public:
    explicit WindowCalls(wxEvtHandler& window) : window_(window) {}
    WindowCalls(const WindowCalls&) = delete;
    WindowCalls& operator=(const WindowCalls&) = delete;
    ~WindowCalls() { Shutdown(); }

    template <class Result>
    Result Run(std::function<Result()> operation, Result fallback);
    void Run(std::function<void()> operation);

    void Shutdown();

private:
    // One waiting worker: answered once, by the window or by Shutdown.
    struct PendingCall {
        virtual ~PendingCall() = default;
        virtual void AnswerDefault() = 0;
        bool answered = false;  // guarded by WindowCalls::mutex_
    };
    template <class Result>
    struct TypedCall : PendingCall {
        std::promise<Result> promise;
        Result fallback;
        explicit TypedCall(Result f) : fallback(std::move(f)) {}
        void AnswerDefault() override { promise.set_value(fallback); }
    };

    struct Shared {
        std::mutex mutex;  // guards closed, pending and every call's answered flag
        bool closed = false;
        std::set<std::shared_ptr<PendingCall>> pending;
    };

    static bool OnWindowThread();

    wxEvtHandler& window_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

template <class Result>
Result WindowCalls::Run(std::function<Result()> operation, Result fallback)
{
    if (OnWindowThread()) {
        return operation();
    }
    auto call = std::make_shared<TypedCall<Result>>(fallback);
    std::future<Result> answer = call->promise.get_future();
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed) {
            return fallback;
        }
        shared_->pending.insert(call);
    }
    std::shared_ptr<Shared> shared = shared_;
    window_.CallAfter([shared, call, operation = std::move(operation)]() {
        {
            std::lock_guard lock(shared->mutex);
            if (call->answered) {
                return;
            }
        }
        Result result = operation();
        std::lock_guard lock(shared->mutex);
        if (!call->answered) {
            call->answered = true;
            shared->pending.erase(call);
            call->promise.set_value(std::move(result));
        }
    });
    return answer.get();
}

} // namespace tolvane::wx
