#pragma once
// The tester as a HID device: discovery by vendor and product, the open
// connection, the report buffers in which the command frames live, and the one
// report exchange with time limits and echo check.
//
// The tester is held by one program at a time: discovery claims the tester's
// interface (HidBackend::Claim) before opening it and keeps that claim from
// poll to poll while the same interface is found, so no other program's
// request ever reaches it meanwhile. An interface another program holds counts
// as not found. The claim goes when a discovery no longer finds the tester,
// and with the object.
//
// Told which tester it serves (Serve), discovery looks at that one alone,
// found by its node and followed by its USB port (see TesterChoice); without
// a choice it takes the first present tester that no other program holds.
//
// One per tester session, owned by it; used by the thread that runs the
// session's jobs only.

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/RunContext.h"
#include "device/HidBackend.h"
#include "device/TesterSelector.h"

namespace tolvane {

inline constexpr std::uint16_t kTesterVendorId = 0xEB03;
inline constexpr std::uint16_t kTesterProductId = 0x0360;

inline constexpr std::size_t kFrameSize = 64;
inline constexpr std::size_t kReportBufferSize = 66;  // report ID + frame + spare
inline constexpr std::size_t kOutputReportLength = 1 + kFrameSize;  // report ID 0 + frame
inline constexpr std::size_t kInputReportLength = 1 + kFrameSize;   // as stored in inputReport

inline constexpr int kWriteTimeoutMs = 1000;

// ExchangeReports results.
inline constexpr int kExchangeOk = 0;         // reply in time, echo matches
inline constexpr int kExchangeWrongEcho = 1;  // reply in time, other echo
// Every other result is an error code (errno style), never 0 or 1.
inline constexpr int kExchangeNoDevice = ENODEV;   // no open connection
inline constexpr int kExchangeTimedOut = ETIMEDOUT;  // no reply within the reply time limit
inline constexpr int kExchangeIoError = EIO;       // failed without a known reason
inline constexpr int kExchangeRefused = EINVAL;    // the command layer sent nothing: the request did not fit

class CHidDevice {
public:
    // limits: how long each exchange waits for its reply (the run's).
    explicit CHidDevice(HidBackend& backend, ReplyLimits limits = {});
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // Finds the first present tester that no other program holds, claims and
    // opens it; closes the connection of any earlier discovery first. The
    // tester this object holds from an earlier discovery comes first while it
    // is present, so a program never moves from one tester to another between
    // polls. True when found.
    bool FindDevice();
    // From the next discovery on, only this tester is looked at.
    void Serve(TesterChoice choice) { choice_ = std::move(choice); }
    // From the next discovery on, the first free tester again.
    void ServeFirstFree() { choice_.reset(); }
    const std::optional<TesterChoice>& Choice() const { return choice_; }
    // The tester the last discovery opened, with its port where known;
    // nothing when it found none.
    const std::optional<TesterChoice>& Found() const { return found_; }
    // What discovery enumerates.
    HidBackend& Backend() { return backend_; }
    // The report lengths of the matched interface; they are fixed for this
    // tester, so it cannot fail and hands back nothing.
    void ReadCaps();
    void OpenIoHandle();

    // byte 0 report ID, bytes 1..64 the frame, byte 65 spare
    std::array<std::uint8_t, kReportBufferSize> inputReport{};
    std::array<std::uint8_t, kReportBufferSize> outputReport{};

    // Implementation detail of the exchange, public for ExchangeReports.
    HidConnection* Connection() { return connection_.get(); }
    std::size_t InputReportByteLength() const { return inputLength_; }
    std::size_t OutputReportByteLength() const { return outputLength_; }
    // Last discovery found an interface of the tester that could not be opened
    // for lack of permission (the udev rule is missing).
    bool PermissionDenied() const { return permissionDenied_; }
    const ReplyLimits& Limits() const { return limits_; }
    // Last discovery found no tester of its own, but one that another program
    // holds: who that is.
    const std::optional<TesterHolder>& HeldBy() const { return heldBy_; }

private:
    // Our claim on the interface at path (the one kept from the last discovery
    // when it still covers it), or nothing when it cannot be claimed.
    std::unique_ptr<HidClaim> ClaimInterface(const std::string& path);

    HidBackend& backend_;
    ReplyLimits limits_;
    std::unique_ptr<HidClaim> claim_;  // declared first: let go after the connection closed
    std::string claimedPath_;
    std::unique_ptr<HidConnection> connection_;
    std::string path_;  // interface being opened during discovery
    std::size_t inputLength_ = 0;
    std::size_t outputLength_ = 0;
    bool permissionDenied_ = false;
    std::optional<TesterHolder> heldBy_;
    std::optional<TesterChoice> choice_;  // nothing: the first free tester
    std::optional<TesterChoice> found_;
};

// Whether the interface is the chosen tester: by its port where both sides
// know one (its node name changes when it restarts), else by its node. Every
// interface is, without a choice.
bool IsChosen(const HidInterfaceInfo& info, const std::optional<TesterChoice>& choice);

// Writes outputReport, reads one input report within replyTimeoutMs. Returns
// kExchangeOk, kExchangeWrongEcho, or an error code (never 0 or 1).
int ExchangeReports(CHidDevice& device, int replyTimeoutMs);

} // namespace tolvane
