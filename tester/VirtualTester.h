#pragma once
// A model of the tester's firmware: takes a 64-byte request and gives a 64-byte
// reply, or none. Pure C++, no I/O except reading a firmware catalog folder
// when one is configured. Used in-process by the tests (behind InProcessHid)
// and behind an emulated hidraw node by tolvane-tester.
//
// Not thread-safe: one caller at a time.

#include <array>
#include <cstdint>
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
};

// What arrived through one begin / data / end transfer.
enum class Target { Bootloader, Program, Flash };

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

    // --- firmware catalog: on an end command the installed version becomes the
    // version carried by the image file of this folder whose payload matches ---
    void SetCatalogFolder(std::string folder);

    // --- restart and bus presence ---
    // After a bootloader transfer ends, leave the bus for this many discovery
    // polls, then come back (0: stay). RestartDevice does the same.
    void SetRestartAbsence(unsigned polls);
    // Called once per discovery; false while the tester is off the bus.
    bool OnDiscovery();
    bool Present() const;
    void Unplug();
    void Replug();

    // --- fault injection: the occurrence-th next request with this code (1 = the next one) ---
    void InjectFault(std::uint8_t code, unsigned occurrence, Fault fault);
    void ClearFaults();

    // --- the model ---
    std::optional<Frame> Handle(const Frame& request);

    // --- what happened ---
    struct Exchange {
        Frame request;
        std::optional<Frame> reply;
    };
    void RecordTranscript(bool on) { recordTranscript_ = on; }
    const std::vector<Exchange>& Transcript() const { return transcript_; }
    void ClearTranscript() { transcript_.clear(); }
    unsigned CommandCount(std::uint8_t code) const;
    std::vector<std::uint8_t> CommandCodes() const;  // from the transcript, in order
    unsigned BadChecksums() const { return badChecksums_; }
    // Bytes of the last completed transfer of each target (flash: per module).
    const std::vector<std::uint8_t>& Received(Target target, unsigned flashModule = 0) const;
    unsigned CompletedTransfers(Target target) const;

private:
    // (implementation state is the implementer's)
    Identity identity_;
    std::vector<std::uint8_t> log_;
    std::vector<Exchange> transcript_;
    bool recordTranscript_ = true;
    unsigned badChecksums_ = 0;
    std::map<std::uint8_t, unsigned> commandCounts_;
};

} // namespace tolvane::tester
