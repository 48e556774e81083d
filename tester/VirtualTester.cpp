/*
 * Each request frame is answered in two steps. Respond counts it, looks up a fault due at that
 * count and decides whether a reply goes out; Carry then performs the command by its code, from
 * reading the identity or the log to moving a transfer along. A transfer passes through Begin,
 * Append and Complete, which hands the bytes to Install, and Install changes the versions that
 * later requests report. Restart and Unplug take the tester off the bus, and while it is away
 * Respond carries out nothing.
 */
#include "tester/VirtualTester.h"

#include <algorithm>
#include <utility>

#include "common/LittleEndian.h"
#include "device/Commands.h"
#include "device/FrameChecksum.h"
#include "tester/FirmwareCatalog.h"

namespace tolvane::tester {

namespace {

constexpr std::size_t kFirstGroupModules = 8;     // ReadModuleVersions; the rest via ReadMoreModuleVersions
constexpr std::size_t kCountedWordsByte = 6;      // first version word in the counted layouts
constexpr std::size_t kSecondOldModuleByte = 6;   // module 1 in the old layout
constexpr std::uint8_t kMaxCountByte = 0xFF;
constexpr std::uint8_t kEchoFlip = 0xFF;          // WrongEcho answers code XOR this

// Words from kCountedWordsByte on that fit the frame.
constexpr std::size_t kCountedWordsRoom = (std::tuple_size_v<Frame> - kCountedWordsByte) / kWordBytes;

// A plain cast would wrap, reporting 300 modules as 44; capped, they are reported as 255.
std::uint8_t CountByte(std::size_t count)
{
    return static_cast<std::uint8_t>(std::min<std::size_t>(count, kMaxCountByte));
}

} // namespace

VirtualTester::VirtualTester(Identity identity) : identity_(std::move(identity)) {}

void VirtualTester::SetLog(std::vector<std::uint8_t> log)
{
    log_ = std::move(log);
    // The old position could lie past the end of a shorter log, and AnswerLogChunk builds an
    // iterator from it. A size set with SetReportedLogSize stays in force for the new log.
    logPosition_ = 0;
}

void VirtualTester::SetChunkSize(std::uint8_t bytes) { chunkSize_ = std::clamp<std::uint8_t>(bytes, 1, kMaxChunk); }

void VirtualTester::SetReportedLogSize(std::optional<std::uint32_t> size) { reportedLogSize_ = size; }

void VirtualTester::SetCatalogFolder(std::string folder) { catalogFolder_ = std::move(folder); }

void VirtualTester::SetInstallVersions(Target target, std::vector<std::uint32_t> versions, unsigned flashModule)
{
    // Bootloader and program presets go under module 0 whatever number is passed, the same key
    // Complete uses, so Install finds them.
    installVersions_[{target, target == Target::Flash ? flashModule : 0}] = std::move(versions);
}

void VirtualTester::SetRestartAbsence(unsigned polls) { restartAbsence_ = polls; }

// Each call uses up one missed poll: with two to go, two calls return false and the third returns
// true. While unplugged the countdown stands still. Present() only looks, and is already true
// after the last missed poll.
bool VirtualTester::OnDiscovery()
{
    if (unplugged_) {
        return false;
    }
    if (absentPolls_ > 0) {
        --absentPolls_;
        return false;
    }
    return true;
}

bool VirtualTester::Present() const { return !unplugged_ && absentPolls_ == 0; }

void VirtualTester::Unplug() { unplugged_ = true; }

void VirtualTester::Replug()
{
    unplugged_ = false;
    absentPolls_ = 0;
}

void VirtualTester::InjectFault(std::uint8_t code, unsigned occurrence, Fault fault)
{
    // Turns a distance from now into an absolute request count: after 3 requests with this code,
    // occurrence 2 strikes at the 5th. An occurrence of 0 is taken as 1, since the present count
    // has already gone by and would not be met again.
    faults_[{code, commandCounts_[code] + std::max(occurrence, 1u)}] = fault;
}

void VirtualTester::ClearFaults() { faults_.clear(); }

std::optional<Fault> VirtualTester::TakeFault(std::uint8_t code)
{
    const auto found = faults_.find({code, commandCounts_[code]});
    if (found == faults_.end()) {
        return std::nullopt;
    }
    const Fault fault = found->second;
    faults_.erase(found);
    return fault;
}

VirtualTester::Answer VirtualTester::Respond(const Frame& request)
{
    const std::uint8_t code = request[kFrameCodeByte];
    // Counted before TakeFault looks, because InjectFault's keys start at the present count plus
    // one. Requests swallowed while the tester is away count too and can use up a fault.
    ++commandCounts_[code];
    const std::uint8_t checksum =
        static_cast<std::uint8_t>(FrameChecksum(request.data(), kFrameChecksumByte));
    if (request[kFrameChecksumByte] != checksum) {
        ++badChecksums_;
    }

    Answer answer;
    const std::optional<Fault> fault = TakeFault(code);
    if (fault == Fault::Unplug) {
        Unplug();
    }
    // Presence is checked before the command is carried out, so the request that triggers a
    // restart still gets its own reply.
    if (!Present() || fault == Fault::Unplug || fault == Fault::NoReply) {
        // swallowed: no reply
    } else if (fault == Fault::WrongEcho) {
        Frame reply{};
        reply[kReplyEchoByte] = code ^ kEchoFlip;
        answer.reply = reply;
    } else {
        answer.reply = Carry(request);
        answer.late = fault == Fault::LateReply;
        answer.held = fault == Fault::HeldReply;
        // Only the count is falsified; Carry has already moved the log position on by the true
        // count.
        if (fault == Fault::OversizedChunk) {
            (*answer.reply)[kReplyCountByte] = kOversizedCount;
        }
    }
    if (recordTranscript_) {
        transcript_.push_back({request, answer.reply});
    }
    return answer;
}

Frame VirtualTester::Carry(const Frame& request)
{
    const std::uint8_t code = request[kFrameCodeByte];
    Frame reply{};
    reply[kReplyEchoByte] = code;
    switch (code) {
    case command::ReadSerialNumber:
    case command::ReadBootloaderVersion:
    case command::ReadModuleVersions:
    case command::ReadMoreModuleVersions:
    case command::ReadFlashVersions:
    case command::ReadHwRevision:
        AnswerIdentity(code, reply);
        break;
    case command::ReadLogSize:
        // Rewinds, so a reader that asks for the size again gets the log from its first byte.
        logPosition_ = 0;
        PutLittleEndianWord(reply, kReplyDataByte, reportedLogSize_.value_or(static_cast<std::uint32_t>(log_.size())));
        break;
    case command::ReadLogChunk:
        AnswerLogChunk(reply);
        break;
    case command::ClearLog:
        log_.clear();
        logPosition_ = 0;
        reportedLogSize_.reset();
        ++logClears_;
        break;
    case command::BootloaderBegin:
        Begin(Target::Bootloader, 0);
        break;
    case command::BootloaderData:
        Append(Target::Bootloader, request);
        break;
    case command::BootloaderEnd:
        Complete(Target::Bootloader);
        if (identity_.hwRevision >= kFirstSelfRestartingHwRevision) {
            Restart();
        }
        break;
    case command::ProgramBegin:
        Begin(Target::Program, 0);
        break;
    case command::ProgramData:
        Append(Target::Program, request);
        break;
    case command::ProgramEnd:
        Complete(Target::Program);
        break;
    case command::SelectFlashModule:
        Begin(Target::Flash, request[kFramePayloadByte]);
        break;
    case command::FlashData:
        Append(Target::Flash, request);
        break;
    case command::FlashEnd:
        Complete(Target::Flash);
        break;
    case command::RestartDevice:
        Restart();
        break;
    default:
        break;  // unknown codes are echoed without effect
    }
    return reply;
}

// The bootloader version picks the layout, with a later threshold for flash than for program
// modules: at version 150 the modules come with a count while flash is still a single word without
// one. Installing another bootloader can therefore change how the same identity is reported.
void VirtualTester::AnswerIdentity(std::uint8_t code, Frame& reply) const
{
    const auto& modules = identity_.programModules;
    const auto& flash = identity_.flashModules;
    const auto word = [](const std::vector<std::uint32_t>& words, std::size_t i) {
        return i < words.size() ? words[i] : 0u;
    };
    const bool countedModules = identity_.bootloaderVersion >= kFirstCountedModulesBootloader;
    const bool countedFlash = identity_.bootloaderVersion >= kFirstCountedFlashBootloader;

    switch (code) {
    case command::ReadSerialNumber:
        PutLittleEndianWord(reply, kReplyDataByte, identity_.serialNumber);
        break;
    case command::ReadBootloaderVersion:
        PutLittleEndianWord(reply, kReplyDataByte, identity_.bootloaderVersion);
        break;
    case command::ReadHwRevision:
        reply[kReplyDataByte] = identity_.hwRevision;
        break;
    case command::ReadModuleVersions:
        if (!countedModules) {
            PutLittleEndianWord(reply, kReplyDataByte, word(modules, 0));
            PutLittleEndianWord(reply, kSecondOldModuleByte, word(modules, 1));
            break;
        }
        // The full count goes out although this frame carries at most eight words: with 16 modules
        // the reply says 16, and ReadMoreModuleVersions gives the last eight.
        reply[kReplyDataByte] = CountByte(modules.size());
        for (std::size_t i = 0; i < std::min(modules.size(), kFirstGroupModules); ++i) {
            PutLittleEndianWord(reply, kCountedWordsByte + kWordBytes * i, modules[i]);
        }
        break;
    case command::ReadMoreModuleVersions:
        reply[kReplyDataByte] = CountByte(modules.size());
        // Continues at module 8. With 4-byte words the frame has room for (64 - 6) / 4 = 14, so
        // modules from index 22 on are counted but not sent.
        for (std::size_t i = 0; kFirstGroupModules + i < modules.size() && i < kCountedWordsRoom; ++i) {
            PutLittleEndianWord(reply, kCountedWordsByte + kWordBytes * i, modules[kFirstGroupModules + i]);
        }
        break;
    case command::ReadFlashVersions:
        if (!countedFlash) {
            PutLittleEndianWord(reply, kReplyDataByte, word(flash, 0));
            break;
        }
        reply[kReplyDataByte] = CountByte(flash.size());
        for (std::size_t i = 0; i < std::min(flash.size(), kCountedWordsRoom); ++i) {
            PutLittleEndianWord(reply, kCountedWordsByte + kWordBytes * i, flash[i]);
        }
        break;
    default:
        break;
    }
}

void VirtualTester::AnswerLogChunk(Frame& reply)
{
    // SetLog and ClearLog reset the position and count is at most what is left, so the position
    // stays within the log. A log of 130 bytes in chunks of 62 gives 62, 62, 6 and then empty
    // chunks.
    const std::size_t remaining = log_.size() - std::min(logPosition_, log_.size());
    const std::size_t count = std::min<std::size_t>(remaining, chunkSize_);
    std::copy_n(log_.begin() + static_cast<std::ptrdiff_t>(logPosition_), count, reply.begin() + kReplyDataByte);
    reply[kReplyCountByte] = static_cast<std::uint8_t>(count);
    logPosition_ += count;
}

void VirtualTester::Begin(Target target, unsigned flashModule)
{
    Transfer& transfer = transfers_[target];
    transfer.flashModule = flashModule;
    // Drops the bytes of an earlier transfer to this target that was begun but not ended.
    transfer.bytes.clear();
}

void VirtualTester::Append(Target target, const Frame& request)
{
    // The length byte can say up to 255, so it is capped before it bounds the range copied from
    // the frame. Data that arrives without a begin starts a transfer by itself, for module 0.
    const std::size_t length = std::min<std::size_t>(request[kFrameLengthByte], kMaxPayload);
    const auto payload = request.begin() + kFramePayloadByte;
    Transfer& transfer = transfers_[target];
    transfer.bytes.insert(transfer.bytes.end(), payload, payload + static_cast<std::ptrdiff_t>(length));
}

void VirtualTester::Complete(Target target)
{
    Transfer& transfer = transfers_[target];
    const unsigned module = target == Target::Flash ? transfer.flashModule : 0;
    received_[{target, module}] = transfer.bytes;
    ++completed_[target];
    Install(target, module, transfer.bytes);
    // Reset last, because Install reads the payload through a reference into this transfer. An end
    // without data gets here too and counts as a completed, empty transfer.
    transfer = Transfer{};
}

// The catalog takes precedence and the preset is the fallback, but the preset is dropped either
// way, so it cannot turn up in a later transfer. With neither, or with an empty list, the identity
// keeps its versions.
void VirtualTester::Install(Target target, unsigned flashModule, const std::vector<std::uint8_t>& payload)
{
    std::optional<std::vector<std::uint32_t>> versions;
    if (!catalogFolder_.empty()) {
        versions = CatalogVersions(catalogFolder_, target, flashModule, payload);
    }
    const auto preset = installVersions_.find({target, flashModule});
    if (!versions && preset != installVersions_.end()) {
        versions = preset->second;
    }
    if (preset != installVersions_.end()) {
        installVersions_.erase(preset);
    }
    if (!versions || versions->empty()) {
        return;
    }
    switch (target) {
    case Target::Bootloader:
        identity_.bootloaderVersion = versions->front();
        break;
    case Target::Program:
        // The list only grows: with 16 modules and two versions, modules 0 and 1 change and the
        // other 14 keep theirs.
        if (identity_.programModules.size() < versions->size()) {
            identity_.programModules.resize(versions->size());
        }
        std::copy(versions->begin(), versions->end(), identity_.programModules.begin());
        break;
    case Target::Flash:
        // A module beyond the list is added and the gap filled with zeros: installing module 5
        // into a list of three gives six entries, with 3 and 4 at version 0.
        if (identity_.flashModules.size() <= flashModule) {
            identity_.flashModules.resize(flashModule + 1);
        }
        identity_.flashModules[flashModule] = versions->front();
        break;
    }
}

void VirtualTester::Restart()
{
    ++restarts_;
    absentPolls_ = restartAbsence_;
}

unsigned VirtualTester::CommandCount(std::uint8_t code) const
{
    const auto found = commandCounts_.find(code);
    return found == commandCounts_.end() ? 0 : found->second;
}

std::vector<std::uint8_t> VirtualTester::CommandCodes() const
{
    std::vector<std::uint8_t> codes;
    codes.reserve(transcript_.size());
    for (const Exchange& exchange : transcript_) {
        codes.push_back(exchange.request[kFrameCodeByte]);
    }
    return codes;
}

const std::vector<std::uint8_t>& VirtualTester::Received(Target target, unsigned flashModule) const
{
    // Static, because a reference is returned and a local vector would be gone by then.
    static const std::vector<std::uint8_t> kNothing;
    const auto found = received_.find({target, target == Target::Flash ? flashModule : 0});
    return found == received_.end() ? kNothing : found->second;
}

unsigned VirtualTester::CompletedTransfers(Target target) const
{
    const auto found = completed_.find(target);
    return found == completed_.end() ? 0 : found->second;
}

} // namespace tolvane::tester
