#include "device/Commands.h"

#include <cstring>

#include "common/LittleEndian.h"
#include "common/ServiceState.h"
#include "device/CHidDevice.h"
#include "device/FrameChecksum.h"

namespace tolvane {

CHidDevice* pdevice = nullptr;
std::uint8_t* RequestFrame = nullptr;
std::uint8_t* ReplyFrame = nullptr;

namespace {

constexpr std::uint8_t kNoCode = 0;  // no command has code 0, so a stale echo never matches
constexpr std::uint32_t kChecksumLowBits = 0xFF;

// Worker only, like the frames.
int lastResult = kExchangeOk;

// Steps 2 to 5 of sending a command; the caller has written bytes 0 and 1 and
// the payload.
bool CloseAndExchange(int timeoutMs)
{
    RequestFrame[kFrameChecksumByte] =
        static_cast<std::uint8_t>(FrameChecksum(RequestFrame, kFrameChecksumByte) & kChecksumLowBits);
    ReplyFrame[kReplyEchoByte] = kNoCode;
    lastResult = ExchangeReports(*pdevice, timeoutMs);
    return lastResult == kExchangeOk;
}

bool FramesReady()
{
    if (pdevice != nullptr && RequestFrame != nullptr && ReplyFrame != nullptr) {
        return true;
    }
    lastResult = kExchangeNoDevice;
    return false;
}

bool Refused()
{
    lastResult = kExchangeRefused;
    return false;
}

void WriteHeader(std::uint8_t length, std::uint8_t code)
{
    RequestFrame[kFrameLengthByte] = length;
    RequestFrame[kFrameCodeByte] = code;
}

} // namespace

void PointFramesAt(CHidDevice& device)
{
    RequestFrame = device.outputReport.data() + 1;
    ReplyFrame = device.inputReport.data() + 1;
}

std::uint32_t ReplyWord(std::size_t byte)
{
    if (ReplyFrame == nullptr) {
        return 0;
    }
    return LittleEndianWord({ReplyFrame, kFrameSize}, byte);
}

bool SendCommand(std::uint8_t code, const std::uint8_t* payload, std::uint16_t length)
{
    if (!FramesReady()) {
        return false;
    }
    if (payload != nullptr && length > kMaxPayload) {
        return Refused();
    }
    WriteHeader(static_cast<std::uint8_t>(length), code);
    if (payload != nullptr) {
        std::memcpy(RequestFrame + kFramePayloadByte, payload, length);
    }
    return CloseAndExchange(pdevice->Limits().replyMs);
}

bool SendBareCommand(std::uint8_t code)
{
    if (!FramesReady()) {
        return false;
    }
    WriteHeader(0, code);
    return CloseAndExchange(code == command::FlashEnd ? pdevice->Limits().flashEndMs : pdevice->Limits().replyMs);
}

bool SendDataCommand(std::uint8_t code, const std::uint8_t* data, std::uint8_t length)
{
    if (!FramesReady()) {
        return false;
    }
    if (length > kMaxPayload || (data == nullptr && length != 0)) {
        return Refused();
    }
    WriteHeader(length, code);
    if (length != 0) {
        std::memcpy(RequestFrame + kFramePayloadByte, data, length);
    }
    return CloseAndExchange(pdevice->Limits().replyMs);
}

int LastExchangeResult() { return lastResult; }

std::string CommandName(std::uint8_t code)
{
    switch (code) {
    case command::ReadSerialNumber: return "ReadSerialNumber";
    case command::ReadBootloaderVersion: return "ReadBootloaderVersion";
    case command::ReadModuleVersions: return "ReadModuleVersions";
    case command::ReadFlashVersions: return "ReadFlashVersions";
    case command::BootloaderBegin: return "BootloaderBegin";
    case command::BootloaderData: return "BootloaderData";
    case command::BootloaderEnd: return "BootloaderEnd";
    case command::ProgramBegin: return "ProgramBegin";
    case command::ProgramData: return "ProgramData";
    case command::ProgramEnd: return "ProgramEnd";
    case command::SelectFlashModule: return "SelectFlashModule";
    case command::FlashData: return "FlashData";
    case command::FlashEnd: return "FlashEnd";
    case command::ReadLogSize: return "ReadLogSize";
    case command::ReadLogChunk: return "ReadLogChunk";
    case command::ReadHwRevision: return "ReadHwRevision";
    case command::ClearLog: return "ClearLog";
    case command::RestartDevice: return "RestartDevice";
    case command::ReadMoreModuleVersions: return "ReadMoreModuleVersions";
    default: return "command " + std::to_string(code);
    }
}

bool SelectFlashModule(std::uint8_t moduleIndex)
{
    return SendCommand(command::SelectFlashModule, &moduleIndex, 1);
}

bool ReadLogSize(std::uint32_t& size)
{
    if (!SendCommand(command::ReadLogSize, nullptr, 0)) {
        ServiceState.LogAvailable.Clear();
        return false;
    }
    size = ReplyWord(kReplyDataByte);
    ServiceState.LogAvailable.Store(size != 0 ? 1 : 0);
    return true;
}

bool ReadLogChunk(std::uint8_t* destination, std::uint32_t& length)
{
    if (!SendCommand(command::ReadLogChunk, nullptr, 0)) {
        return false;
    }
    const std::uint8_t count = ReplyFrame[kReplyCountByte];
    // A count above 62 would run past the 64-byte reply: refuse the chunk.
    if (count > kReplyMaxData) {
        return Refused();
    }
    if (count != 0) {
        std::memcpy(destination, ReplyFrame + kReplyDataByte, count);
    }
    length = count;
    return true;
}

} // namespace tolvane
