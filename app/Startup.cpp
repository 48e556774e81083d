#include "app/Startup.h"

#include <new>
#include <utility>

#include "common/ServiceState.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane {

namespace {

constexpr std::string_view kDeviceName = "pdevice";

std::function<bool(std::string_view)>& AllocationFailure()
{
    static std::function<bool(std::string_view)> fails;
    return fails;
}

bool AllocationFails(std::string_view name)
{
    const auto& fails = AllocationFailure();
    return fails && fails(name);
}

// Default-initialised: no byte is written, so the pages stay unbacked until a
// file is read into them.
std::uint8_t* AllocateBuffer(std::string_view name, std::size_t capacity)
{
    if (AllocationFails(name)) {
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

bool AllocateImageBuffers(const StartupMessage& show)
{
    ReleaseImageBuffers();  // a second call must not lose the first call's memory
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        const ImageSlotSpec& entry = kImageSlotTable[slot];
        std::uint8_t* buffer = AllocateBuffer(entry.bufferName, entry.capacity);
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

bool CreateDevice(HidBackend& backend, const StartupMessage& show)
{
    CHidDevice* device = AllocationFails(kDeviceName) ? nullptr : new (std::nothrow) CHidDevice(backend);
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

void SetAllocationFailureForTests(std::function<bool(std::string_view name)> fails)
{
    AllocationFailure() = std::move(fails);
}

} // namespace tolvane
