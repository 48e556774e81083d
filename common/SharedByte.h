#pragma once
// A single value shared by the window thread and the worker without a lock.
// One side raises or stores it, the other tests and clears it; every store is a
// release and every load an acquire, so data written before a store (panel texts,
// version records) is visible to the side that loads the new value.
// Never read-modify-write: each value has exactly one writer at a time.

#include <atomic>
#include <cstdint>

namespace tolvane {

template <typename T>
class SharedValue {
public:
    T Load() const { return value_.load(std::memory_order_acquire); }
    void Store(T v) { value_.store(v, std::memory_order_release); }

    // Flags: raised is 1, cleared is 0.
    void Raise() { Store(1); }
    void Clear() { Store(0); }
    bool IsRaised() const { return Load() != 0; }

private:
    std::atomic<T> value_{0};
};

using SharedByte = SharedValue<std::uint8_t>;
using SharedWord = SharedValue<std::uint32_t>;

} // namespace tolvane
