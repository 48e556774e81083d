#pragma once
// What one update pass did, handed back to whoever ran it. The service cycle
// ignores it (the panel has shown everything the technician needs); the
// command line takes its lines and exit status from it.
//
// Plain data; made by the worker, read by the caller of RunUpdatePass.

#include <cstdint>
#include <optional>
#include <vector>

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
};

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::NothingDue;

    // What went over in full, also before a failure or a stop.
    bool bootloaderSent = false;                 // all data, then BootloaderEnd sent (its reply is not awaited)
    bool programSent = false;                    // all data, ProgramEnd answered
    std::vector<std::uint8_t> flashModulesSent;  // all data, FlashEnd answered; in the order sent
    // The restart wait after the bootloader gave up before the tester came back
    // (the pass went on; a later command then fails with NotBackAfterRestart).
    bool restartWaitGaveUp = false;

    // Failed only: where and why.
    UpdateFault fault = UpdateFault::None;
    UpdatePhase phase = UpdatePhase::Bootloader;
    std::uint8_t command = 0;                 // the command that failed; 0 when none did
    std::optional<std::uint8_t> flashModule;  // the flash module being sent
};

} // namespace tolvane
