#pragma once
// Writes a finished service report: the whole text, as bytes, into a file
// created (or emptied) for it. No byte order mark, no conversion.
//
// Worker thread only.

#include <string>
#include <string_view>

namespace tolvane {

enum class ReportWrite {
    Written,
    CantOpen,   // the file could not be created
    CantWrite,  // created, but not every byte reached it; a partial plain file is removed
};

ReportWrite WriteReportFile(const std::string& path, std::string_view text);

} // namespace tolvane
