#pragma once
// What the panel says below the folder field about the firmware folder: that
// it does not exist, cannot be read (with the system's reason), or holds no
// image file of any slot ("keine Firmware-Dateien"); empty when it holds one.
// Where the folder asks for signed images, it then says who signed them and
// names each image refused for its signature. Reads the folder's listing; in
// the window's language. Window thread.

#include <string>

#include "common/ImageSignatures.h"

namespace tolvane::wx {

std::string FolderNoteText(const std::string& folder, const FolderSignatureNote& signatures = {});

} // namespace tolvane::wx
