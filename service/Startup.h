#pragma once
// Start-up's long-lived memory: the fifteen image buffers, reserved once in
// slot order, and the tester session with its device object; both released
// once after the dialog has ended. A failed allocation is reported through the message
// callback with its exact text ("Don't enough memory(oplFlashBuffer == NULL)"),
// never thrown.
//
// Main thread only, while no worker runs: before the dialog starts it, and
// after it has ended.
//
// Every front end starts a run the same way (StartRun): the window, the
// command line's single run, each tester of its update of several, the
// tests and the benchmarks; EndRun releases it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/ImageSlot.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "device/TesterSession.h"
#include "service/ServiceRun.h"

namespace tolvane {

class HidBackend;

// Shows one start-up message to the technician (a message box with one OK
// button and no caption of its own) and returns when it was closed.
using StartupMessage = std::function<void(const std::string& text)>;

// "Don't enough memory(<name> == NULL)", in the technician's language
// (service/MessageCatalogues.h).
std::string OutOfMemoryMessage(std::string_view name);

// Reserves the buffers of slots 0 to 14 with their capacities and puts them
// into images.Slots. The memory is left untouched, so that it counts
// against the resident size only once a file is loaded into it. On a failure
// shows that buffer's message once, allocates no later buffer, releases those
// allocated before and returns false. An allocation the run's allocationFails
// names counts as failed.
bool AllocateImageBuffers(FirmwareImages& images, const StartupMessage& show, const RunContext& run);

// Releases every allocated buffer in slot order; any slot without one is
// skipped, so this may be called after a failed allocation.
void ReleaseImageBuffers(FirmwareImages& images);

// Constructs the tester session and its device object on the given backend
// (which must outlive it), with the run's reply limits; its jobs stop when
// keepRunning drops. On failure shows "Don't enough memory(pdevice == NULL)"
// and gives nothing.
std::unique_ptr<TesterSession> CreateSession(HidBackend& backend, const StartupMessage& show, const RunContext& run,
                                             const SharedByte& keepRunning);

// Whether the run reserves its own fifteen image buffers, or sends from a
// set that another owner reserved and shares (an update of several testers).
enum class RunImages { Own, Shared };

// The one start-up sequence of a run: its program folder, its image buffers
// (RunImages::Own), its tester session on backend, which stops when the
// run's keepRunning drops. On a failure shows that failure's message once,
// keeps nothing it reserved and gives false.
bool StartRun(ServiceRun& run, HidBackend& backend, const StartupMessage& show, const RunContext& context,
              RunImages images = RunImages::Own);

// Releases what StartRun reserved, the session before the images it was
// sending; may be called after a failed start and more than once.
void EndRun(ServiceRun& run);

} // namespace tolvane
