#include "tester/demo/DemoFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/FileDescriptor.h"
#include "common/LittleEndian.h"
#include "device/FrameChecksum.h"

namespace tolvane::demo {

namespace {

constexpr std::size_t kBootloaderPayloadBytes = 8 * 1024;
constexpr std::size_t kProgramPayloadBytes = 32 * 1024;
constexpr std::size_t kFlashPayloadBytes = 6 * 1024;  // fits the 16384-byte slots too
constexpr std::uint8_t kRecordHeaderLength = 6;
constexpr std::uint8_t kReportTextKind = 4;
constexpr std::uint8_t kReportTextSubkind = 7;
constexpr std::uint8_t kMeasurementKind = 2;
constexpr std::uint8_t kMeasurementSubkind = 1;

const char* const kFlashExtensions[] = {".fls", ".bmw", ".bds", ".fia", ".blr", ".mux", ".opl",
                                        ".mrs", ".bmr", ".umr", ".ren", ".prs", ".frd"};

// The checksum covers the whole body before it, so sealing comes last: a word added later would
// fall outside it.
Bytes Seal(Bytes body)
{
    AppendLittleEndianWord(body, FrameChecksum(body.data(), body.size()));
    return body;
}

constexpr mode_t kFileMode = 0644;

} // namespace

bool WriteBytes(const std::filesystem::path& path, const void* data, std::size_t size, std::string& error)
{
    // The folder may be shared (/tmp): a link planted at the name is not
    // written through, a FIFO there is not waited on, only a regular file is
    // replaced.
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kFileMode));
    struct stat status {};
    const bool regular = file.IsOpen() && ::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || ::ftruncate(file.Get(), 0) != 0 ||
        !WriteAll(file.Get(), {static_cast<const std::uint8_t*>(data), size})) {
        error = "cannot write " + path.string() + ": " +
                (file.IsOpen() && !regular ? std::string("not a regular file") : std::generic_category().message(errno));
        return false;
    }
    return true;
}

Bytes PatternPayload(std::size_t length, std::uint8_t seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The term i * 7 repeats after 256 bytes, so i >> 8 shifts each block against the one
        // before: with seed 1, byte 0 is 31 and byte 256 is 32. Two different seeds differ at
        // every position, so images can be told apart by payload.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    }
    return bytes;
}

// The version is followed by a zero word and the checksum, so with 4-byte words it starts 12 bytes
// before the end: an 8192-byte payload gives an image of 8204 bytes.
Bytes BootloaderImage(const Bytes& payload, std::uint32_t version)
{
    Bytes body = payload;
    AppendLittleEndianWord(body, version);
    AppendLittleEndianWord(body, 0);
    return Seal(std::move(body));
}

Bytes ProgramImage(const Bytes& payload, const std::vector<std::uint32_t>& moduleVersions)
{
    Bytes body = payload;
    // Last module first, so a reader going back from the end meets the checksum, the count and
    // then modules 0, 1, 2. Versions 10, 20, 30 are laid out as 30, 20, 10, 3, checksum.
    for (auto it = moduleVersions.rbegin(); it != moduleVersions.rend(); ++it) {
        AppendLittleEndianWord(body, *it);
    }
    AppendLittleEndianWord(body, static_cast<std::uint32_t>(moduleVersions.size()));
    return Seal(std::move(body));
}

Bytes FlashImage(const Bytes& payload, std::uint32_t version)
{
    Bytes body = payload;
    AppendLittleEndianWord(body, version);
    return Seal(std::move(body));
}

Bytes LogRecord(std::uint8_t kind, std::uint8_t subkind, const std::string& body)
{
    // The length includes the six header bytes and is stored low byte first: a 300-byte body gives
    // 306, stored as 0x32, 0x01. It has 16 bits, so a body may have 65529 bytes at most.
    const std::size_t length = kRecordHeaderLength + body.size();
    Bytes record;
    record.reserve(length);
    for (std::uint8_t header : {kRecordHeaderLength, static_cast<std::uint8_t>(length & 0xFF),
                                static_cast<std::uint8_t>((length >> 8) & 0xFF), kind, subkind, std::uint8_t{0}}) {
        record.push_back(header);
    }
    for (char c : body) {
        record.push_back(static_cast<std::uint8_t>(c));
    }
    return record;
}

Bytes DemoTesterLog()
{
    const std::string lines[] = {
        "Fahrzeug: BMW 320d (E90)\r",
        "Fehlerspeicher gelesen: 3 Eintr|age\r",
        "  P0401 Abgasr|uckf|uhrung Durchfluss zu gering\r",
        "  P2263 Ladedruck|uberwachung\r",
        "  U0100 Kommunikation Motorsteuerger\xE1t gest\xEFrt\r",
        "Fehlerspeicher gel|oscht.\r",
        "Batteriespannung: 12,6 V  Gr|u~e vom Tester\r",
    };
    Bytes log;
    std::uint8_t sample = 0;
    for (const std::string& line : lines) {
        const Bytes record = LogRecord(kReportTextKind, kReportTextSubkind, line);
        log.insert(log.end(), record.begin(), record.end());
        // A measurement between the texts: skipped by the report.
        const std::string values{static_cast<char>(sample), static_cast<char>(sample + 1), '\0', '\x7F'};
        // The string is built from a list of characters, which keeps its zero byte; a C string
        // literal would be cut off there.
        const Bytes measurement = LogRecord(kMeasurementKind, kMeasurementSubkind, values);
        log.insert(log.end(), measurement.begin(), measurement.end());
        sample = static_cast<std::uint8_t>(sample + 2);
    }
    return log;
}

std::string DemoTemplate()
{
    return "WERKSTATT-DRUCKBERICHT\r\n"
           "Werkstatt: Demo-Werkstatt, Musterstra~e 1\r\n"
           "Pr|ufer: ____________________\r\n"
           "----------------------------------------\r\n";
}

// WriteDemoFolder pairs these names with its images by position, so both keep the order
// bootloader, program, then flash as in kFlashExtensions.
std::vector<std::string> DemoImageNames()
{
    std::vector<std::string> names{"demo.bos", "demo.nos"};
    for (const char* extension : kFlashExtensions) {
        names.push_back(std::string("demo") + extension);
    }
    return names;
}

bool WriteDemoFolder(const std::filesystem::path& folder, const std::filesystem::path& programFolder,
                     std::string& error, TemplateWrite templateWrite, bool& templateKept)
{
    // Set before anything can fail, so the caller finds a defined value on every return.
    templateKept = false;
    for (const std::filesystem::path& each : {folder, programFolder}) {
        std::error_code ec;
        std::filesystem::create_directories(each, ec);
        if (ec) {
            error = "cannot create " + each.string() + ": " + ec.message();
            return false;
        }
    }
    const std::vector<std::string> names = DemoImageNames();
    std::vector<Bytes> images;
    images.push_back(BootloaderImage(PatternPayload(kBootloaderPayloadBytes, 1), kDemoBootloaderVersion));
    images.push_back(ProgramImage(PatternPayload(kProgramPayloadBytes, 2),
                                  std::vector<std::uint32_t>(kProgramModuleCount, kDemoProgramVersion)));
    for (std::size_t j = 0; j < std::size(kFlashExtensions); ++j) {
        images.push_back(
            FlashImage(PatternPayload(kFlashPayloadBytes, static_cast<std::uint8_t>(10 + j)), kDemoFlashVersion));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!WriteBytes(folder / names[i], images[i].data(), images[i].size(), error)) {
            return false;
        }
    }
    const Bytes log = DemoTesterLog();
    if (!WriteBytes(folder / kTesterLogFileName, log.data(), log.size(), error)) {
        return false;
    }
    const std::string text = DemoTemplate();
    const std::filesystem::path templatePath = programFolder / kTemplateFileName;
    if (templateWrite == TemplateWrite::Replace) {
        return WriteBytes(templatePath, text.data(), text.size(), error);
    }
    // Made only where none is: the technician's own template is never
    // overwritten, nor a file behind a link written through.
    const FileDescriptor file(
        ::open(templatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kFileMode));
    // The name is taken, be it by a file or by a link that leads nowhere, and that counts as
    // success. O_EXCL makes check and creation one step, so a file that appears at the last moment
    // is kept too.
    if (!file.IsOpen() && errno == EEXIST) {
        templateKept = true;
        return true;
    }
    if (!file.IsOpen() || !WriteAll(file.Get(), text)) {
        error = "cannot write " + templatePath.string() + ": " + std::generic_category().message(errno);
        return false;
    }
    return true;
}

} // namespace tolvane::demo
