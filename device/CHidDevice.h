#pragma once
// The tester as a HID device: discovery by vendor and product, the open
// connection, the report buffers in which the command frames live, and the one
// report exchange with time limits and echo check.
//
// One instance (pdevice), created by start-up; used by the worker thread only.

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "device/HidBackend.h"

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

class CHidDevice {
public:
    explicit CHidDevice(HidBackend& backend);
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // Finds the first present tester and opens it; closes the connection of any
    // earlier discovery first. True when found.
    bool FindDevice();
    bool ReadCaps();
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

private:
    HidBackend& backend_;
    std::unique_ptr<HidConnection> connection_;
    std::string path_;  // interface being opened during discovery
    std::size_t inputLength_ = 0;
    std::size_t outputLength_ = 0;
    bool permissionDenied_ = false;
};

// Writes outputReport, reads one input report within replyTimeoutMs. Returns
// kExchangeOk, kExchangeWrongEcho, or an error code (never 0 or 1).
int ExchangeReports(CHidDevice& device, int replyTimeoutMs);

} // namespace tolvane
