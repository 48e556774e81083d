#pragma once
// The command layer: the 64-byte request and reply frames, the command set, and
// the routines that build a request in a tester session's request frame,
// exchange it with that session's tester and read the reply from its reply
// frame.
//
// The thread that runs the session's jobs: one exchange per tester at a time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/RunContext.h"

namespace tolvane {

class TesterSession;

// CommandFrame bytes.
inline constexpr std::size_t kFrameLengthByte = 0;     // payload length N
inline constexpr std::size_t kFrameCodeByte = 1;       // command code (echoed in the reply)
inline constexpr std::size_t kFramePayloadByte = 2;    // payload from here
inline constexpr std::size_t kFrameChecksumByte = 63;  // low 8 bits of FrameChecksum over bytes 0..62
inline constexpr std::size_t kMaxPayload = 61;
inline constexpr std::size_t kDataChunkSize = 60;      // longest payload ever sent
// ResponseFrame bytes.
inline constexpr std::size_t kReplyCountByte = 0;      // data length n (ReadLogChunk only)
inline constexpr std::size_t kReplyEchoByte = 1;
inline constexpr std::size_t kReplyDataByte = 2;
inline constexpr std::size_t kReplyMaxData = 62;

// The reply time limits (kReplyTimeoutMs, kFlashEndTimeoutMs) are the run's:
// each exchange takes those of the session's device (CHidDevice::Limits()).

// The command set; every code is non-zero.
namespace command {
inline constexpr std::uint8_t ReadSerialNumber = 1;
inline constexpr std::uint8_t ReadBootloaderVersion = 4;
inline constexpr std::uint8_t ReadModuleVersions = 5;
inline constexpr std::uint8_t ReadFlashVersions = 6;
inline constexpr std::uint8_t BootloaderBegin = 7;
inline constexpr std::uint8_t BootloaderData = 8;
inline constexpr std::uint8_t BootloaderEnd = 9;
inline constexpr std::uint8_t ProgramBegin = 10;
inline constexpr std::uint8_t ProgramData = 11;
inline constexpr std::uint8_t ProgramEnd = 12;
inline constexpr std::uint8_t SelectFlashModule = 13;
inline constexpr std::uint8_t FlashData = 14;
inline constexpr std::uint8_t FlashEnd = 15;
inline constexpr std::uint8_t ReadLogSize = 16;
inline constexpr std::uint8_t ReadLogChunk = 17;
inline constexpr std::uint8_t ReadHwRevision = 18;
inline constexpr std::uint8_t ClearLog = 20;
inline constexpr std::uint8_t RestartDevice = 26;
inline constexpr std::uint8_t ReadMoreModuleVersions = 27;
} // namespace command

// The name of a command code for messages ("FlashData"); "command <n>" for a
// code outside the set.
std::string CommandName(std::uint8_t code);

// Little-endian 32-bit word of the session's reply at the given byte; 0 when
// the word would reach past the frame.
std::uint32_t ReplyWord(const TesterSession& session, std::size_t byte);

// Each routine sends one request to the session's tester and returns true
// when the exchange returned 0 (reply in time with the right echo), false
// otherwise; session.LastExchangeResult() then says why. A payload longer
// than kMaxPayload does not fit the frame: nothing is sent and the result is
// false (kExchangeRefused).
bool SendCommand(TesterSession& session, std::uint8_t code, const std::uint8_t* payload, std::uint16_t length);
bool SendBareCommand(TesterSession& session, std::uint8_t code);
bool SendDataCommand(TesterSession& session, std::uint8_t code, const std::uint8_t* data, std::uint8_t length);
bool SelectFlashModule(TesterSession& session, std::uint8_t moduleIndex);
// On success size = reply bytes 2..5 and the session's LogAvailable =
// (size != 0); on failure LogAvailable = 0 and size is untouched.
bool ReadLogSize(TesterSession& session, std::uint32_t& size);
// On success copies n = reply byte 0 bytes (n <= 62) from reply byte 2 into
// destination and sets length; a count above 62 fails and copies nothing.
bool ReadLogChunk(TesterSession& session, std::uint8_t* destination, std::uint32_t& length);

} // namespace tolvane
