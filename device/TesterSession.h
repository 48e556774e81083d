#pragma once
// One attached tester as this program serves it: the device object with its
// claim on the tester's node, the request and reply frames inside the
// device's report buffers, how the last exchange ended, and what the program
// knows of the tester (whether it is connected, its revision and versions,
// the texts of its last identity refresh). The progress of a transfer is
// not kept here: the jobs tell it to their sink (common/JobSink.h). Nothing of this is process-wide: two sessions on two testers share
// no byte, so the stale-byte rule (a reply frame holds what this tester's
// previous exchange left) holds per tester.
//
// Owned by whoever serves the tester (the window program's start-up, a
// command-line run, a test) for as long as jobs may run on it; it must
// outlive every job given it. Used by one thread at a time, the one that runs
// its jobs (the window's worker). The SharedBytes are also read by the
// thread that shows them (the window timer); every other member is the job
// thread's alone.

#include <cstdint>
#include <span>

#include "common/IdentityTexts.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "common/VersionSet.h"
#include "device/CHidDevice.h"

namespace tolvane {

class HidBackend;

class TesterSession {
public:
    // keepRunning: raised while jobs may go on; a job that finds it dropped
    // stops after the step in flight. Owned by the caller; must outlive the
    // session.
    TesterSession(HidBackend& backend, ReplyLimits limits, const SharedByte& keepRunning);
    TesterSession(const TesterSession&) = delete;
    TesterSession& operator=(const TesterSession&) = delete;

    CHidDevice& Device() { return device_; }
    const CHidDevice& Device() const { return device_; }

    // The 64-byte frames, bytes 1 on of the device's report buffers.
    std::span<std::uint8_t, kFrameSize> RequestFrame() { return std::span<std::uint8_t, kFrameSize>(device_.outputReport.data() + 1, kFrameSize); }
    std::span<const std::uint8_t, kFrameSize> ReplyFrame() const
    {
        return std::span<const std::uint8_t, kFrameSize>(device_.inputReport.data() + 1, kFrameSize);
    }
    std::span<std::uint8_t, kFrameSize> ReplyFrame()
    {
        return std::span<std::uint8_t, kFrameSize>(device_.inputReport.data() + 1, kFrameSize);
    }

    // How the last command's exchange ended: an ExchangeReports result, or
    // kExchangeRefused for a request that did not fit the frame.
    int LastExchangeResult() const { return lastExchangeResult_; }
    void SetLastExchangeResult(int result) { lastExchangeResult_ = result; }

    // The jobs on this tester are asked to stop.
    bool StopRequested() const { return !keepRunning_.IsRaised(); }
    // The flag they stop on, for a short session of the same run (a listing).
    const SharedByte& KeepRunning() const { return keepRunning_; }

    // What the program knows of the tester.
    SharedByte Connected;       // a tester is known to be attached
    SharedByte RefreshRequest;  // the next poll re-reads identity and versions
    SharedByte HwRevision;      // 0 = no tester identified, else >= 4
    SharedWord DotCount;        // dots after "Nicht verbunden", 0..10
    SharedByte LogAvailable;    // the last log-size query succeeded with a size > 0
    SharedByte LogButtonsLive;  // the log buttons follow LogAvailable (a tester was found)

    // Job thread only.
    VersionSet DeviceVersions;
    IdentityTexts Identity;  // all "Unbekannt" until a refresh, and again after ResetIdentity

private:
    CHidDevice device_;
    int lastExchangeResult_ = kExchangeOk;
    const SharedByte& keepRunning_;
};

} // namespace tolvane
