#pragma once
// The message-box texts of the log download and the service report, worded
// exactly as the technician has always seen them (translated where shown).

#include "common/Translatable.h"

namespace tolvane {

// Download.
inline constexpr const char* kCantOpenLogFileMessage = N_("Can't open file *.log|*.bin");
inline constexpr const char* kNoLogMemoryMessage = N_("Don't enough memory");
// Report.
inline constexpr const char* kNoTemplateMemoryMessage = N_("Don't enough memory(pInitTxtBuffer == NULL)");
inline constexpr const char* kNoReportLogMemoryMessage = N_("Don't enough memory(pBuffer == NULL)");
inline constexpr const char* kCantReadTemplateMessage = N_("Can't open for read Template4Druckbericht.txt  file");
inline constexpr const char* kCantOpenReportMessage = N_("Can't open Druckbericht - file");
// Both.
inline constexpr const char* kCantClearLogMessage = N_("Can't clear LOG");
inline constexpr const char* kLogTooLargeMessage = N_("LOG too large");
// Followed by the path of the file that could not be written completely.
inline constexpr const char* kCantWriteFileMessage = N_("Can't write file ");

} // namespace tolvane
