#pragma once
// A model of the tester's firmware: takes a 64-byte request and gives a 64-byte
// reply, or none. Pure C++, no I/O except reading a firmware catalog folder
// (FirmwareCatalog.h) when one is configured. Used in-process by the tests
// (behind InProcessHid) and behind an emulated hidraw node by tolvane-tester.
//
// What it does beyond the wire layouts (the real firmware's choices, modelled
// simply):
// - The service log is handed out from a read position that ReadLogSize,
//   ClearLog and SetLog put back to the start; past the end, chunks are empty.
// - A begin command (SelectFlashModule for a flash module) starts a transfer,
//   data commands append, the end command completes it and installs it.
// - A tester of hardware revision 6 or more restarts by itself at the end of a
//   bootloader transfer; older ones restart on RestartDevice. A restart leaves
//   the bus for SetRestartAbsence() discovery polls.
// - A request with a bad checksum byte is counted and answered all the same.
// - A faulty reply (NoReply, WrongEcho) means the command was not carried out.
//
// Not thread-safe: one caller at a time.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::tester {

using Frame = std::array<std::uint8_t, 64>;

struct Identity {
    std::uint8_t hwRevision = 6;
    std::uint32_t serialNumber = 4711;
    std::uint32_t bootloaderVersion = 250;
    // Reported count is programModules.size() (may exceed 16 to test clamping);
    // below bootloader 102 only the first two are reported.
    std::vector<std::uint32_t> programModules = std::vector<std::uint32_t>(16, 100);
    // Reported count is flashModules.size() (may exceed 13); below bootloader
    // 211 only the first is reported.
    std::vector<std::uint32_t> flashModules = std::vector<std::uint32_t>(13, 100);
};

enum class Fault {
    NoReply,        // the request is swallowed
    WrongEcho,      // the reply echoes another code
    OversizedChunk, // ReadLogChunk answers with a count above 62
    Unplug,         // the tester leaves the bus now (no reply) until Replug()
    LateReply,      // the command is carried out, but the reply comes only after
                    // the reader's time limit has run out
    HeldReply,      // the command is carried out; tolvane-tester keeps its reply
                    // until its control says "release" (in-process: given at once)
};

// What arrived through one begin / data / end transfer.
enum class Target { Bootloader, Program, Flash };

inline constexpr std::uint8_t kFlashModuleSlots = 13;
inline constexpr std::uint8_t kMaxChunk = 62;
inline constexpr std::uint8_t kOversizedCount = 200;  // count byte of an OversizedChunk reply
inline constexpr std::uint32_t kFirstCountedModulesBootloader = 102;
inline constexpr std::uint32_t kFirstCountedFlashBootloader = 211;
inline constexpr std::uint8_t kFirstSelfRestartingHwRevision = 6;

class VirtualTester {
public:
    explicit VirtualTester(Identity identity = {});

    Identity& identity() { return identity_; }
    const Identity& identity() const { return identity_; }

    // --- service log ---
    void SetLog(std::vector<std::uint8_t> log);
    const std::vector<std::uint8_t>& Log() const { return log_; }
    void SetChunkSize(std::uint8_t bytes);  // 1..62, default 62
    // Reported size differs from the bytes held (to test a last chunk past the size).
    void SetReportedLogSize(std::optional<std::uint32_t> size);
    unsigned LogClears() const { return logClears_; }

    // --- firmware catalog: on an end command the installed version becomes the
    // version carried by the image file of this folder whose payload matches
    // (FirmwareCatalog.h); the folder is read at each end command ---
    void SetCatalogFolder(std::string folder);
    // Without a matching catalog file, the next completed transfer of this
    // target installs these versions (bootloader: one word; program: module 0
    // first; flash: the word of flashModule). Cleared when used.
    void SetInstallVersions(Target target, std::vector<std::uint32_t> versions, unsigned flashModule = 0);

    // --- restart and bus presence ---
    // After a restart (see above), leave the bus for this many discovery polls,
    // then come back (0: stay).
    void SetRestartAbsence(unsigned polls);
    // Called once per discovery; false while the tester is off the bus.
    bool OnDiscovery();
    bool Present() const;
    void Unplug();
    void Replug();
    unsigned Restarts() const { return restarts_; }

    // --- fault injection: the occurrence-th next request with this code (1 = the next one) ---
    void InjectFault(std::uint8_t code, unsigned occurrence, Fault fault);
    void ClearFaults();

    // --- the model ---
    struct Answer {
        std::optional<Frame> reply;
        bool late = false;  // deliver only after the reader has given up once
        bool held = false;  // deliver when released
    };
    Answer Respond(const Frame& request);
    std::optional<Frame> Handle(const Frame& request) { return Respond(request).reply; }

    // --- what happened ---
    struct Exchange {
        Frame request;
        std::optional<Frame> reply;
    };
    void RecordTranscript(bool on) { recordTranscript_ = on; }
    const std::vector<Exchange>& Transcript() const { return transcript_; }
    void ClearTranscript() { transcript_.clear(); }
    unsigned CommandCount(std::uint8_t code) const;  // every request, transcript on or off
    std::vector<std::uint8_t> CommandCodes() const;  // from the transcript, in order
    unsigned BadChecksums() const { return badChecksums_; }
    // Bytes of the last completed transfer of each target (flash: per module).
    const std::vector<std::uint8_t>& Received(Target target, unsigned flashModule = 0) const;
    unsigned CompletedTransfers(Target target) const;

private:
    struct FaultKey {
        std::uint8_t code;
        unsigned occurrence;  // the code's request count at which the fault strikes
        auto operator<=>(const FaultKey&) const = default;
    };
    struct Transfer {
        unsigned flashModule = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::optional<Fault> TakeFault(std::uint8_t code);
    Frame Carry(const Frame& request);
    void AnswerIdentity(std::uint8_t code, Frame& reply) const;
    void AnswerLogChunk(Frame& reply);
    void Begin(Target target, unsigned flashModule);
    void Append(Target target, const Frame& request);
    void Complete(Target target);
    void Install(Target target, unsigned flashModule, const std::vector<std::uint8_t>& payload);
    void Restart();

    Identity identity_;
    std::vector<std::uint8_t> log_;
    std::size_t logPosition_ = 0;
    std::uint8_t chunkSize_ = kMaxChunk;
    std::optional<std::uint32_t> reportedLogSize_;
    unsigned logClears_ = 0;

    std::string catalogFolder_;
    std::map<std::pair<Target, unsigned>, std::vector<std::uint32_t>> installVersions_;

    unsigned restartAbsence_ = 0;
    unsigned absentPolls_ = 0;  // discoveries still to miss after a restart
    bool unplugged_ = false;
    unsigned restarts_ = 0;

    std::map<FaultKey, Fault> faults_;  // keyed by the request count of the code at which it strikes

    std::map<Target, Transfer> transfers_;
    std::map<std::pair<Target, unsigned>, std::vector<std::uint8_t>> received_;
    std::map<Target, unsigned> completed_;

    std::vector<Exchange> transcript_;
    bool recordTranscript_ = true;
    unsigned badChecksums_ = 0;
    std::map<std::uint8_t, unsigned> commandCounts_;
};

} // namespace tolvane::tester
