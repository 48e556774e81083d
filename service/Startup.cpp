#include "service/Startup.h"

#include <new>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "device/CHidDevice.h"
#include "firmware/ImageSlotTable.h"
#include "service/ProgramFolder.h"

namespace tolvane {

namespace {

constexpr std::string_view kDeviceName = "pdevice";

bool AllocationFails(const RunContext& run, std::string_view name)
{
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
    return FillIn(Tr("Don't enough memory({1} == NULL)"), {name});
}

bool AllocateImageBuffers(FirmwareImages& images, const StartupMessage& show, const RunContext& run)
{
    ReleaseImageBuffers(images);  // a second call must not lose the first call's memory
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        const ImageSlotSpec& entry = kImageSlotTable[slot];
        std::uint8_t* buffer = AllocateBuffer(run, entry.bufferName, entry.capacity);
        if (buffer == nullptr) {
            if (show) {
                show(OutOfMemoryMessage(entry.bufferName));
            }
            ReleaseImageBuffers(images);
            return false;
        }
        ImageSlot& imageSlot = images.Slots[slot];
        imageSlot = ImageSlot{};
        imageSlot.buffer = buffer;
        imageSlot.capacity = entry.capacity;
    }
    return true;
}

void ReleaseImageBuffers(FirmwareImages& images)
{
    for (ImageSlot& slot : images.Slots) {
        delete[] slot.buffer;
        slot = ImageSlot{};
    }
}

std::unique_ptr<TesterSession> CreateSession(HidBackend& backend, const StartupMessage& show, const RunContext& run,
                                             const SharedByte& keepRunning)
{
    std::unique_ptr<TesterSession> session;
    if (!AllocationFails(run, kDeviceName)) {
        session.reset(new (std::nothrow) TesterSession(backend, run.replyLimits, keepRunning));
    }
    if (!session && show) {
        show(OutOfMemoryMessage(kDeviceName));
    }
    return session;
}

bool StartRun(ServiceRun& run, HidBackend& backend, const StartupMessage& show, const RunContext& context,
              RunImages images)
{
    run.programFolder = OwnProgramFolder();
    if (images == RunImages::Own && !AllocateImageBuffers(run.images, show, context)) {
        return false;
    }
    run.session = CreateSession(backend, show, context, run.keepRunning);
    if (!run.session) {
        EndRun(run);
        return false;
    }
    return true;
}

void EndRun(ServiceRun& run)
{
    run.session.reset();
    ReleaseImageBuffers(run.images);
}

} // namespace tolvane
