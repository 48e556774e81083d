#pragma once
// The optional report template "Template4Druckbericht.txt". It is looked for
// beside the program (a build tree, a copied program) unless the program is
// installed in a system folder such as /usr/bin, where no user puts a file;
// then in the user's configuration folder, then in /etc/tolvane, and last in
// the installed data folders (/usr/share/tolvane holds the packages' example).
// Its bytes up to the first zero byte (or its end) open every report, after
// the date line.
//
// ReadReportTemplate: worker thread. TemplateText, TemplatePath, TemplatePaths,
// IsSystemProgramFolder, ReportTemplatePaths: any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/RunContext.h"

namespace tolvane {

// The template buffer: the file's bytes and a terminating zero, so at most
// 9,999 bytes of a template are used.
inline constexpr std::size_t kTemplateBufferSize = 10'000;

inline constexpr const char* kSystemTemplateFolder = "/etc/tolvane";

// programFolder ends with its separator.
std::string TemplatePath(std::string_view programFolder);

// Where the template is looked for, in order: beside the program, then in
// each of laterFolders. An empty folder is left out.
std::vector<std::string> TemplatePaths(std::string_view programFolder,
                                       const std::vector<std::filesystem::path>& laterFolders);

// Whether programFolder (ending with its separator) is where installed
// programs live (below /usr, /bin or /sbin, /usr/local included).
bool IsSystemProgramFolder(std::string_view programFolder);

// The paths a report request names: beside the program (programFolder, with
// its separator) unless that is a system folder, then the run's template
// folders, by default the user's configuration folder, kSystemTemplateFolder
// and the data folders.
std::vector<std::string> ReportTemplatePaths(std::string_view programFolder, const RunContext& run);

// The bytes before the first zero byte.
std::string_view TemplateText(std::span<const std::uint8_t> bytes);

// Reads at most buffer.size() - 1 bytes of the file into buffer, puts a zero
// behind them and gives the text before the first zero. Empty when the file
// cannot be opened or read, or the buffer has no room.
std::optional<std::string> ReadReportTemplate(const std::string& path, std::span<std::uint8_t> buffer);

} // namespace tolvane
