#pragma once
// The optional report template "Template4Druckbericht.txt" beside the program.
// Its bytes up to the first zero byte (or its end) open every report, after
// the date line.
//
// ReadReportTemplate: worker thread. TemplateText, TemplatePath: any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

// The template buffer: the file's bytes and a terminating zero, so at most
// 9,999 bytes of a template are used.
inline constexpr std::size_t kTemplateBufferSize = 10'000;

// programFolder ends with its separator.
std::string TemplatePath(std::string_view programFolder);

// The bytes before the first zero byte.
std::string_view TemplateText(std::span<const std::uint8_t> bytes);

// Reads at most buffer.size() - 1 bytes of the file into buffer, puts a zero
// behind them and gives the text before the first zero. Empty when the file
// cannot be opened or read, or the buffer has no room.
std::optional<std::string> ReadReportTemplate(const std::string& path, std::span<std::uint8_t> buffer);

} // namespace tolvane
