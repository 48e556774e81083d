#include "device/CHidDevice.h"

#include <chrono>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>

namespace tolvane {

namespace {

constexpr std::size_t kReportIdByte = 0;
constexpr std::uint8_t kReportId = 0;
constexpr std::size_t kCodeByte = 2;  // command code inside outputReport (frame byte 1)
constexpr std::size_t kEchoByte = 2;  // echo inside inputReport (frame byte 1)

// A result must never read as success (0) or as a wrong echo (1): errno 1
// (EPERM) becomes EACCES, an unknown error EIO.
int ErrorResult(int error)
{
    if (error == 0) {
        return kExchangeIoError;
    }
    if (error == EPERM) {
        return EACCES;
    }
    return error;
}

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

} // namespace

bool IsChosen(const HidInterfaceInfo& info, const std::optional<TesterChoice>& choice)
{
    if (!choice) {
        return true;
    }
    if (choice->node.empty() && !choice->port) {
        return false;  // the chosen tester is not attached
    }
    if (choice->port && info.port) {
        return *choice->port == *info.port;
    }
    return info.path == choice->node;
}

CHidDevice::CHidDevice(HidBackend& backend, ReplyLimits limits) : backend_(backend), limits_(limits) {}

CHidDevice::~CHidDevice() = default;  // closes the connection, once

bool CHidDevice::FindDevice()
{
    // The previous discovery's connection goes first: a poll every 300 ms for
    // hours must not pile up open devices.
    connection_.reset();
    inputLength_ = 0;
    outputLength_ = 0;
    permissionDenied_ = false;
    heldBy_.reset();
    const std::optional<std::string> heldPort = found_ ? found_->port : std::nullopt;
    found_.reset();

    std::vector<HidInterfaceInfo> found = backend_.Enumerate(kTesterVendorId, kTesterProductId);
    // A scan can miss a tester that never left: libudev gives up a whole scan
    // when another device comes or goes under it (a neighbour unplugged
    // during an update of several testers). The node this object holds is
    // still there, so its tester is: it is tried as listed.
    const bool listed = std::any_of(found.begin(), found.end(),
                                    [this](const HidInterfaceInfo& info) { return info.path == claimedPath_; });
    if (claim_ && !listed && claim_->NodeStillThere(claimedPath_)) {
        found.push_back({claimedPath_, kTesterVendorId, kTesterProductId, heldPort, std::nullopt});
    }
    // The tester this object holds is tried first: when one listed before it
    // is let go, the program keeps serving the tester it has, rather than
    // moving over to that one under its user's feet.
    if (claim_) {
        const auto held = std::find_if(found.begin(), found.end(),
                                       [this](const HidInterfaceInfo& info) { return info.path == claimedPath_; });
        std::rotate(found.begin(), held, held == found.end() ? held : std::next(held));
    }
    for (const HidInterfaceInfo& info : found) {
        if (info.vendorId != kTesterVendorId || info.productId != kTesterProductId || !IsChosen(info, choice_)) {
            continue;
        }
        // Claimed before it is opened: a held tester is never opened here.
        std::unique_ptr<HidClaim> claim = ClaimInterface(info.path);
        if (!claim) {
            continue;
        }
        path_ = info.path;
        ReadCaps();
        OpenIoHandle();
        path_.clear();
        if (connection_) {
            claim_ = std::move(claim);
            claimedPath_ = info.path;
            heldBy_.reset();
            found_ = TesterChoice{info.path, info.port};
            if (choice_) {
                choice_->node = info.path;
                if (info.port) {
                    choice_->port = info.port;
                }
            }
            return true;  // the first tester that opens wins; later ones are never opened
        }
        inputLength_ = 0;
        outputLength_ = 0;
    }
    // No tester of ours now: another program may have it.
    claim_.reset();
    claimedPath_.clear();
    return false;
}

std::unique_ptr<HidClaim> CHidDevice::ClaimInterface(const std::string& path)
{
    if (claim_ && path == claimedPath_ && claim_->Covers(path)) {
        return std::move(claim_);
    }
    HidClaimResult result = backend_.Claim(path);
    if (result.heldBy) {
        if (!heldBy_) {
            heldBy_ = std::move(result.heldBy);
        }
    } else if (!result.claim && IsPermissionError(result.error)) {
        permissionDenied_ = true;
    }
    return std::move(result.claim);
}

void CHidDevice::ReadCaps()
{
    // The tester's reports are fixed: report ID 0 + 64-byte frame out, the
    // bare 64-byte frame in (kept behind a report ID byte in inputReport).
    outputLength_ = kOutputReportLength;
    inputLength_ = kInputReportLength;
}

void CHidDevice::OpenIoHandle()
{
    connection_.reset();
    int error = 0;
    connection_ = backend_.Open(path_, &error);
    if (!connection_ && IsPermissionError(error)) {
        permissionDenied_ = true;
    }
}

int ExchangeReports(CHidDevice& device, int replyTimeoutMs)
{
    HidConnection* connection = device.Connection();
    if (connection == nullptr || device.OutputReportByteLength() == 0 || device.InputReportByteLength() == 0) {
        return kExchangeNoDevice;
    }
    const std::uint8_t code = device.outputReport[kCodeByte];
    device.outputReport[kReportIdByte] = kReportId;

    // A reply that came after an earlier exchange gave up must never pass as
    // the reply to this request.
    connection->DrainInput();

    const std::size_t outputLength = std::min(device.OutputReportByteLength(), device.outputReport.size());
    // A signal (a stop asked for) interrupts a wait; it is no unplug. The
    // request is still sent and its reply still waited for, within the same
    // limit, so the step in flight ends and the job sees the stop after it.
    int written = connection->Write(device.outputReport.data(), outputLength, kWriteTimeoutMs);
    while (written < 0 && connection->LastError() == EINTR) {
        written = connection->Write(device.outputReport.data(), outputLength, kWriteTimeoutMs);
    }
    if (written < 0) {
        return ErrorResult(connection->LastError());
    }

    std::uint8_t* frame = device.inputReport.data() + 1;
    const std::size_t capacity = std::min(device.InputReportByteLength(), device.inputReport.size()) - 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyTimeoutMs);
    int read = connection->Read(frame, capacity, replyTimeoutMs);
    while (read < 0 && connection->LastError() == EINTR) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        read = left.count() > 0 ? connection->Read(frame, capacity, static_cast<int>(left.count())) : 0;
    }
    if (read == 0) {
        return kExchangeTimedOut;
    }
    if (read < 0) {
        return ErrorResult(connection->LastError());
    }
    device.inputReport[kReportIdByte] = kReportId;
    // A short report leaves no stale bytes behind that could pass as its data.
    std::fill(frame + std::min<std::size_t>(static_cast<std::size_t>(read), capacity), frame + capacity, 0);

    return device.inputReport[kEchoByte] == code ? kExchangeOk : kExchangeWrongEcho;
}

} // namespace tolvane
