#pragma once
// What one update pass did, handed back to whoever ran it. The service cycle
// ignores it (the job sink has shown everything the technician needs); the
// command line takes its lines and exit status from it.
//
// Plain data; made by the worker, read by the caller of RunUpdatePass.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ImageSlot.h"

namespace tolvane {

enum class UpdateEnd {
    NothingDue,  // no phase was due with an image fit to send: nothing was sent
    Done,        // every phase that was due went over in full
    Failed,      // a step failed: the pass cleaned up and ran no later phase
    Stopped,     // RunningFlag dropped: the pass returned after the chunk in flight
};

enum class UpdatePhase { Bootloader, Program, Flash };

// Why a pass failed.
enum class UpdateFault {
    None,
    NoTester,             // no tester was connected when the pass began; nothing was sent
    NoReply,              // the tester did not answer in time
    WrongReply,           // the tester answered with another command's code
    TesterLeft,           // the tester's connection was gone (unplugged or an I/O error)
    NotBackAfterRestart,  // the tester had not come back from its restart when the command went out
    ImageDamaged,         // the module's image was found damaged or gone when it was about to be sent
    AnotherTester,        // after the restart a tester with another serial answered on the port
    NotUnplugged,         // an old tester was not unplugged in time after its bootloader; nothing more was sent
    NotReplugged,         // an old tester unplugged after its bootloader did not come back in time
};

// An image whose transfer began, as the scan had taken its file.
struct SentImage {
    std::size_t slot = 0;
    std::string file;  // the file's path
    std::uint32_t size = 0;
    std::uint32_t checksum = 0;  // the file's last four bytes
    std::string signer;          // who signed the bytes sent; empty for a folder that asks for no signatures
    friend bool operator==(const SentImage&, const SentImage&) = default;
};

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::NothingDue;

    // What went over in full, also before a failure or a stop.
    bool bootloaderSent = false;                 // all data, then BootloaderEnd sent (its reply is not awaited)
    bool programSent = false;                    // all data, ProgramEnd answered
    std::vector<std::uint8_t> flashModulesSent;  // all data, FlashEnd answered; in the order sent
    // The restart wait after the bootloader gave up before the tester came back
    // (the pass went on; a later command then fails with NotBackAfterRestart,
    // and with nothing after the bootloader the pass fails so, command 0).
    bool restartWaitGaveUp = false;
    // Stopped only: the stop came while the tester restarted (or was power
    // cycled) after its bootloader, which had gone over in full; no transfer
    // was cut short.
    bool stoppedInRestartWait = false;
    // The pass waited for an old tester's power cycle after its "Achtung"
    // box (the front end's answer did not already mean one).
    bool powerCycleWaited = false;
    // Every image whose data began to go out, in the order sent, also one cut
    // short by a failure or a stop.
    std::vector<SentImage> imagesSent;

    // Failed only: where and why.
    UpdateFault fault = UpdateFault::None;
    UpdatePhase phase = UpdatePhase::Bootloader;
    std::uint8_t command = 0;                 // the command that failed; 0 when none did
    std::optional<std::uint8_t> flashModule;  // the flash module being sent
};

// The image slots a pass sent in full, in the order sent: the bootloader, the
// program, then each flash module (a number outside the table is left out).
inline std::vector<std::size_t> SentSlots(const UpdateOutcome& outcome)
{
    std::vector<std::size_t> slots;
    if (outcome.bootloaderSent) {
        slots.push_back(kBootloaderSlot);
    }
    if (outcome.programSent) {
        slots.push_back(kProgramSlot);
    }
    for (const std::uint8_t module : outcome.flashModulesSent) {
        if (module < kFlashModuleCount) {
            slots.push_back(kFirstFlashSlot + module);
        }
    }
    return slots;
}

} // namespace tolvane
