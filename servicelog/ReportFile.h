#pragma once
// Writes a finished service report, as bytes, into the file that
// CreateReportFile made for it: no byte order mark, no conversion. The report
// counts as written only once it is on disk (fsync), since the tester's log is
// cleared after it.
//
// Worker thread only.

#include <string_view>

#include "servicelog/ReportName.h"

namespace tolvane {

enum class ReportWrite {
    Written,
    CantWrite,  // not every byte reached the disk; the file this job created is removed
};

// Takes the file over from `created` (Created) and closes it; on failure
// created.reason says why.
ReportWrite WriteReportFile(ReportName& created, std::string_view text);

} // namespace tolvane
