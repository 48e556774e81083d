#include "servicelog/ReportFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tolvane {

ReportWrite WriteReportFile(const std::string& path, std::string_view text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return ReportWrite::CantOpen;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        // A cut-off report must not pass for a complete one under its number.
        // Only a plain file is removed, never what a link or a device node names.
        std::error_code error;
        if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular) {
            std::filesystem::remove(path, error);
        }
        return ReportWrite::CantWrite;
    }
    return ReportWrite::Written;
}

} // namespace tolvane
