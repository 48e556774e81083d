/*
 * Builds the tester's command frames, sends them and takes the replies apart. A sender writes
 * header and payload into the session's request frame, then CloseAndExchange adds the checksum and
 * runs the exchange. The outcome is kept in the session as the last exchange result. Request and
 * reply frames are reused by the next command, so a caller must take what it needs from a reply
 * before sending again.
 */
#include "device/Commands.h"

#include <cstring>
#include <span>
#include <utility>

#include "common/LittleEndian.h"
#include "device/CHidDevice.h"
#include "device/TesterSession.h"
#include "device/FrameChecksum.h"

namespace tolvane {

namespace {

constexpr std::uint8_t kNoCode = 0;  // no command has code 0, so a stale echo never matches
constexpr std::uint32_t kChecksumLowBits = 0xFF;

// Steps 2 to 5 of sending a command; the caller has written bytes 0 and 1 and
// the payload.
bool CloseAndExchange(TesterSession& session, int timeoutMs)
{
    const std::span<std::uint8_t, kFrameSize> request = session.RequestFrame();
    // Must come after header and payload are in place, since the sum is taken over the frame's
    // bytes. Only its low byte is sent: 0x1234 becomes 0x34.
    request[kFrameChecksumByte] =
        static_cast<std::uint8_t>(FrameChecksum(request.data(), kFrameChecksumByte) & kChecksumLowBits);
    // Only the echo byte is wiped. After a failed exchange the data bytes can still be those of an
    // earlier reply, so they count only when this function returned true.
    session.ReplyFrame()[kReplyEchoByte] = kNoCode;
    session.SetLastExchangeResult(ExchangeReports(session.Device(), timeoutMs));
    return session.LastExchangeResult() == kExchangeOk;
}

bool Refused(TesterSession& session)
{
    // Replaces the result of the command before, which could otherwise read as success although
    // this call returns false.
    session.SetLastExchangeResult(kExchangeRefused);
    return false;
}

void WriteHeader(TesterSession& session, std::uint8_t length, std::uint8_t code)
{
    session.RequestFrame()[kFrameLengthByte] = length;
    session.RequestFrame()[kFrameCodeByte] = code;
}

} // namespace

std::uint32_t ReplyWord(const TesterSession& session, std::size_t byte)
{
    return LittleEndianWord(session.ReplyFrame(), byte);
}

bool SendCommand(TesterSession& session, std::uint8_t code, const std::uint8_t* payload, std::uint16_t length)
{
    // Checked before the cast and the copy: a length of 256 would become 0 in the header while the
    // copy ran past the 64-byte frame.
    if (payload != nullptr && length > kMaxPayload) {
        return Refused(session);
    }
    WriteHeader(session, static_cast<std::uint8_t>(length), code);
    if (payload != nullptr) {
        std::memcpy(session.RequestFrame().data() + kFramePayloadByte, payload, length);
    }
    return CloseAndExchange(session, session.Device().Limits().replyMs);
}

bool SendBareCommand(TesterSession& session, std::uint8_t code)
{
    WriteHeader(session, 0, code);
    const ReplyLimits& limits = session.Device().Limits();
    // FlashEnd has to be sent through this function: the other two senders wait replyMs whatever
    // the code, by default 10 s against the 120 s allowed here.
    return CloseAndExchange(session, code == command::FlashEnd ? limits.flashEndMs : limits.replyMs);
}

bool SendDataCommand(TesterSession& session, std::uint8_t code, const std::uint8_t* data, std::uint8_t length)
{
    // A length without data is refused too, as the header would announce bytes that were not
    // written.
    if (length > kMaxPayload || (data == nullptr && length != 0)) {
        return Refused(session);
    }
    WriteHeader(session, length, code);
    if (length != 0) {
        std::memcpy(session.RequestFrame().data() + kFramePayloadByte, data, length);
    }
    return CloseAndExchange(session, session.Device().Limits().replyMs);
}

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

bool SelectFlashModule(TesterSession& session, std::uint8_t moduleIndex)
{
    return SendCommand(session, command::SelectFlashModule, &moduleIndex, 1);
}

bool ReadLogSize(TesterSession& session, std::uint32_t& size)
{
    if (!SendCommand(session, command::ReadLogSize, nullptr, 0)) {
        // A failed query also withdraws the log, so an earlier size cannot keep it on offer; the
        // caller's size is left as it was.
        session.LogAvailable.Clear();
        return false;
    }
    size = ReplyWord(session, kReplyDataByte);
    session.LogAvailable.Store(size != 0 ? 1 : 0);
    return true;
}

// destination needs room for kReplyMaxData bytes, since the count is known only once the reply is
// in. On failure neither destination nor length is changed.
bool ReadLogChunk(TesterSession& session, std::uint8_t* destination, std::uint32_t& length)
{
    if (!SendCommand(session, command::ReadLogChunk, nullptr, 0)) {
        return false;
    }
    const std::span<const std::uint8_t, kFrameSize> reply = std::as_const(session).ReplyFrame();
    const std::uint8_t count = reply[kReplyCountByte];
    // A count above 62 would run past the 64-byte reply: refuse the chunk.
    if (count > kReplyMaxData) {
        // The exchange itself succeeded, so without this the last result would still be
        // kExchangeOk for a chunk that was dropped.
        return Refused(session);
    }
    if (count != 0) {
        std::memcpy(destination, reply.data() + kReplyDataByte, count);
    }
    length = count;
    return true;
}

} // namespace tolvane
