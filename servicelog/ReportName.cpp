#include "servicelog/ReportName.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tolvane {

namespace {
constexpr const char* kReportNameFormat = "/Druckbericht%02u.txt";
constexpr std::size_t kReportNameCapacity = 32;
} // namespace

bool FileExists(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

std::string ReportPath(const std::string& folder, unsigned number)
{
    std::array<char, kReportNameCapacity> name{};
    const int length = std::snprintf(name.data(), name.size(), kReportNameFormat, number % kReportNumberCount);
    return folder + std::string(name.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

ReportName FindFreeReportName(const std::string& folder, const std::function<bool()>& keepRunning)
{
    for (unsigned number = 0; number < kReportNumberCount; ++number) {
        std::string path = ReportPath(folder, number);
        if (!FileExists(path)) {
            return {ReportNameOutcome::Found, std::move(path)};
        }
        if (!keepRunning()) {
            return {ReportNameOutcome::Stopped, {}};
        }
    }
    return {ReportNameOutcome::AllTaken, {}};
}

} // namespace tolvane
