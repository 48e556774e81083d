/*
 * Works out where a report template may lie and loads one candidate into a caller's buffer.
 * ReportTemplatePaths chooses the folders and TemplatePaths turns them into file paths in search
 * order; the caller then tries these with ReadReportTemplate until one yields a text.
 */
#include "servicelog/ReportTemplate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "common/XdgFolders.h"

namespace tolvane {

namespace {

constexpr const char* kTemplateFileName = "Template4Druckbericht.txt";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Length of the open file, or -1.
long FileLength(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const long length = std::ftell(file);
    // Back to the start, since the caller's fread begins at the current position. A failed ftell
    // gives -1, which is passed on as the error value.
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return -1;
    }
    return length;
}

} // namespace

std::string TemplatePath(std::string_view programFolder)
{
    return std::string(programFolder) + kTemplateFileName;
}

std::vector<std::string> TemplatePaths(std::string_view programFolder,
                                       const std::vector<std::filesystem::path>& laterFolders)
{
    std::vector<std::string> paths;
    // An empty folder would leave the bare file name, which would be looked up in the current
    // directory.
    if (!programFolder.empty()) {
        paths.push_back(TemplatePath(programFolder));
    }
    for (const std::filesystem::path& folder : laterFolders) {
        if (!folder.empty()) {
            paths.push_back((folder / kTemplateFileName).string());
        }
    }
    return paths;
}

bool IsSystemProgramFolder(std::string_view programFolder)
{
    // The closing slash keeps a folder such as "/usrdata/" from matching "/usr/".
    constexpr std::string_view kSystemPrefixes[] = {"/usr/", "/bin/", "/sbin/"};
    return std::any_of(std::begin(kSystemPrefixes), std::end(kSystemPrefixes),
                       [programFolder](std::string_view prefix) { return programFolder.starts_with(prefix); });
}

std::vector<std::string> ReportTemplatePaths(std::string_view programFolder, const RunContext& run)
{
    std::vector<std::filesystem::path> later;
    // A list set in the run replaces the default folders entirely, even when it is empty.
    if (run.templateFolders) {
        later = *run.templateFolders;
    } else {
        later = {ConfigFolder(), kSystemTemplateFolder};
        const std::vector<std::filesystem::path> data = DataFolders();
        later.insert(later.end(), data.begin(), data.end());
    }
    // The empty view makes TemplatePaths leave out the program folder.
    return TemplatePaths(IsSystemProgramFolder(programFolder) ? std::string_view{} : programFolder, later);
}

std::string_view TemplateText(std::span<const std::uint8_t> bytes)
{
    // Without a zero byte, find returns the end and the whole span is the text.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
}

std::optional<std::string> ReadReportTemplate(const std::string& path, std::span<std::uint8_t> buffer)
{
    // With size 0, buffer.size() - 1 below would wrap to a huge value.
    if (buffer.empty()) {
        return std::nullopt;
    }
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    const long length = FileLength(file.get());
    if (length < 0) {
        return std::nullopt;
    }
    // A longer template is cut to what fits before the terminating zero.
    const std::size_t wanted = std::min(static_cast<std::size_t>(length), buffer.size() - 1);
    const std::size_t got = std::fread(buffer.data(), 1, wanted, file.get());
    // A short read counts as a failure, so a file that shrank after its length was taken is not
    // used in part.
    if (got != wanted || std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    buffer[got] = 0;
    // The text is copied out, so the buffer can be reused. An empty file gives an empty string,
    // not nullopt, and so still counts as found.
    return std::string(TemplateText(buffer.first(got)));
}

} // namespace tolvane
