#pragma once
// The message-box texts of the log download and the service report, worded
// exactly as the technician has always seen them.

namespace tolvane {

// Download.
inline constexpr const char* kCantOpenLogFileMessage = "Can't open file *.log|*.bin";
inline constexpr const char* kNoLogMemoryMessage = "Don't enough memory";
// Report.
inline constexpr const char* kNoTemplateMemoryMessage = "Don't enough memory(pInitTxtBuffer == NULL)";
inline constexpr const char* kNoReportLogMemoryMessage = "Don't enough memory(pBuffer == NULL)";
inline constexpr const char* kCantReadTemplateMessage = "Can't open for read Template4Druckbericht.txt  file";
inline constexpr const char* kCantOpenReportMessage = "Can't open Druckbericht - file";
// Both.
inline constexpr const char* kCantClearLogMessage = "Can't clear LOG";
inline constexpr const char* kLogTooLargeMessage = "LOG too large";
// Followed by the path of the file that could not be written completely.
inline constexpr const char* kCantWriteFileMessage = "Can't write file ";

} // namespace tolvane
