#pragma once
// A sample firmware folder for trying the tool against the virtual tester:
// image files for the bootloader, the program and all thirteen flash modules,
// each carrying a version above the virtual tester's defaults (so "Auto mode"
// has something to do), a report template, and a service log for the tester
// with report text records among other records.
//
// The byte builders are pure; WriteDemoFolder does the file I/O. Any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::demo {

using Bytes = std::vector<std::uint8_t>;

// Versions in hundredths; the virtual tester starts with bootloader 250 and
// 100 everywhere else.
inline constexpr std::uint32_t kDemoBootloaderVersion = 260;
inline constexpr std::uint32_t kDemoProgramVersion = 131;
inline constexpr std::uint32_t kDemoFlashVersion = 120;
inline constexpr std::uint32_t kProgramModuleCount = 16;

inline constexpr const char* kTemplateFileName = "Template4Druckbericht.txt";
inline constexpr const char* kTesterLogFileName = "tester-service.log.bin";

// payload, version, spare word, checksum.
Bytes BootloaderImage(const Bytes& payload, std::uint32_t version);
// payload, module versions n-1 .. 0, count n, checksum.
Bytes ProgramImage(const Bytes& payload, const std::vector<std::uint32_t>& moduleVersions);
// payload, version, checksum.
Bytes FlashImage(const Bytes& payload, std::uint32_t version);
// `length` bytes of a pattern that depends on the seed.
Bytes PatternPayload(std::size_t length, std::uint8_t seed);

// One record of the tester's log: header length, record length, kind, subkind,
// a spare header byte, then the body.
Bytes LogRecord(std::uint8_t kind, std::uint8_t subkind, const std::string& body);
// A service log: report text (CR line ends, the tester's umlaut forms) between
// measurement records that the report skips.
Bytes DemoTesterLog();
// The report template, with CR LF line ends as a desktop editor writes them.
std::string DemoTemplate();

// The file names of the fifteen image files, in slot order (".bos"/".nos" for a
// tester of hardware revision 6 or more, as the virtual tester is).
std::vector<std::string> DemoImageNames();

// Writes a file whole; false with error when it could not be.
bool WriteBytes(const std::filesystem::path& path, const void* data, std::size_t size, std::string& error);

enum class TemplateWrite {
    KeepExisting,  // a template already there is the technician's own: left alone
    Replace,
};

// Writes the image files and the tester's log into `folder`, and the template
// into `programFolder` (where the tool looks for it), creating both folders
// when missing; templateKept says that a template there was left as it was.
// False on a write error.
bool WriteDemoFolder(const std::filesystem::path& folder, const std::filesystem::path& programFolder,
                     std::string& error, TemplateWrite templateWrite, bool& templateKept);
inline bool WriteDemoFolder(const std::filesystem::path& folder, const std::filesystem::path& programFolder,
                            std::string& error)
{
    bool kept = false;
    return WriteDemoFolder(folder, programFolder, error, TemplateWrite::KeepExisting, kept);
}

} // namespace tolvane::demo
