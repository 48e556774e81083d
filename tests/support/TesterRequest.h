#pragma once
// A request frame as the command layer writes it (length, code, payload,
// checksum byte), for tests that hand requests to the virtual tester directly.
// Pure; any thread.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "device/Commands.h"
#include "device/FrameChecksum.h"
#include "tester/VirtualTester.h"

namespace tolvane::testing {

// The payload must fit the frame (at most kMaxPayload bytes).
inline tester::Frame TesterRequest(std::uint8_t code, const std::vector<std::uint8_t>& payload = {})
{
    tester::Frame frame{};
    frame[kFrameLengthByte] = static_cast<std::uint8_t>(payload.size());
    frame[kFrameCodeByte] = code;
    std::copy(payload.begin(), payload.end(), frame.begin() + kFramePayloadByte);
    frame[kFrameChecksumByte] = static_cast<std::uint8_t>(FrameChecksum(frame.data(), kFrameChecksumByte));
    return frame;
}

} // namespace tolvane::testing
