#include "app/Startup.h"

#include <new>

#include "common/ServiceState.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane {

namespace {

constexpr std::string_view kDeviceName = "pdevice";

bool AllocationFails(const RunContext& run, std::string_view name)
{
    // The hook is optional: it is tested before the call, and a run without one goes on to the
    // real allocation.
    return run.allocationFails && run.allocationFails(name);
}

// Default-initialised: no byte is written, so the pages stay unbacked until a
// file is read into them.
std::uint8_t* AllocateBuffer(const RunContext& run, std::string_view name, std::size_t capacity)
{
    if (AllocationFails(run, name)) {
        return nullptr;
    }
    return new (std::nothrow) std::uint8_t[capacity];
}

} // namespace

std::string OutOfMemoryMessage(std::string_view name)
{
    return "Don't enough memory(" + std::string(name) + " == NULL)";
}

bool InitializeSocketLayer() { return true; }

bool AllocateImageBuffers(const StartupMessage& show, const RunContext& run)
{
    ReleaseImageBuffers();  // a second call must not lose the first call's memory
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        const ImageSlotSpec& entry = kImageSlotTable[slot];
        std::uint8_t* buffer = AllocateBuffer(run, entry.bufferName, entry.capacity);
        if (buffer == nullptr) {
            if (show) {
                show(OutOfMemoryMessage(entry.bufferName));
            }
            ReleaseImageBuffers();
            return false;
        }
        ImageSlot& imageSlot = ServiceState.Slots[slot];
        imageSlot = ImageSlot{};
        imageSlot.buffer = buffer;
        imageSlot.capacity = entry.capacity;
    }
    return true;
}

void ReleaseImageBuffers()
{
    for (ImageSlot& slot : ServiceState.Slots) {
        delete[] slot.buffer;
        slot = ImageSlot{};
    }
}

bool CreateDevice(HidBackend& backend, const StartupMessage& show, const RunContext& run)
{
    CHidDevice* device =
        AllocationFails(run, kDeviceName) ? nullptr : new (std::nothrow) CHidDevice(backend, run.replyLimits);
    if (device == nullptr) {
        if (show) {
            show(OutOfMemoryMessage(kDeviceName));
        }
        return false;
    }
    pdevice = device;
    return true;
}

void DeleteDevice()
{
    delete pdevice;
    pdevice = nullptr;
    RequestFrame = nullptr;
    ReplyFrame = nullptr;
}

} // namespace tolvane
