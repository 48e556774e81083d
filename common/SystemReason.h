#pragma once
// The system's reason for a failed call (an errno value) as the data keep it:
// the C library's own English words, whatever the locale, so that the service
// records, the JSON documents and the outcomes read the same everywhere. A
// roof that prints a reason may show it in the technician's language
// (service/MessageCatalogues.h: TranslatedSystemReason).
//
// Pure; any thread.

#include <string>

namespace tolvane {

// "No such file or directory" for ENOENT; "error N" for a value the C library
// does not know.
std::string SystemReason(int error);

} // namespace tolvane
