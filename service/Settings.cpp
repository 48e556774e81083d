#include "service/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/FileDescriptor.h"
#include "common/SafeFile.h"
#include "common/XdgFolders.h"

namespace tolvane {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// One line of the text, without its line end; `end` is where the next starts.
struct Line {
    std::string_view content;
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto newline = text.find('\n', pos);
        const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view content = text.substr(pos, (newline == std::string_view::npos ? text.size() : newline) - pos);
        if (!content.empty() && content.back() == '\r') {
            content.remove_suffix(1);
        }
        lines.push_back({content, pos, next});
        pos = next;
    }
    return lines;
}

std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.size() >= 2 && line.front() == '[') {
        const auto close = line.find(']');
        if (close != std::string_view::npos) {
            return Trim(line.substr(1, close - 1));
        }
    }
    return std::nullopt;
}

// "key = value" -> key and raw value; comment lines and lines without '=' give nothing.
std::optional<std::pair<std::string_view, std::string_view>> KeyAndValue(std::string_view line)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return std::nullopt;
    }
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The stored form: quoted when reading it back would otherwise lose blanks or quotes.
std::string StoredForm(std::string_view value)
{
    const bool needsQuotes = !value.empty() && (Trim(value) != value || Unquote(value) != value);
    // Appended piece by piece: GCC 12 at -O3 misreads `"\"" + std::string(...)`
    // as an overlapping copy (-Wrestrict).
    std::string stored;
    stored.reserve(value.size() + 2);
    if (needsQuotes) {
        stored += '"';
    }
    stored.append(value);
    if (needsQuotes) {
        stored += '"';
    }
    return stored;
}

struct SectionSpan {
    std::size_t headerLine = 0;  // index of the "[section]" line
    std::size_t endLine = 0;     // index of the line after the section's last line
};

// The first section of that name, if any.
std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].content);
        if (name && EqualsIgnoringCase(*name, section)) {
            std::size_t end = i + 1;
            while (end < lines.size() && !SectionName(lines[end].content)) {
                ++end;
            }
            return SectionSpan{i, end};
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file)
{
    // O_NONBLOCK and the regular-file test: a FIFO in its place must not hold
    // the program up.
    const FileDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!in.IsOpen() || ::fstat(in.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return ReadAllFrom(in.Get(), kSettingsFileMaxBytes);
}

} // namespace

std::filesystem::path SettingsPathFrom(std::string_view xdgConfigHome, std::string_view home)
{
    const std::filesystem::path folder = ConfigFolderFrom(xdgConfigHome, home);
    return folder.empty() ? folder : folder / kSettingsFileName;
}

std::filesystem::path SettingsPath()
{
    const std::filesystem::path folder = ConfigFolder();
    return folder.empty() ? folder : folder / kSettingsFileName;
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section, std::string_view key)
{
    const auto lines = SplitLines(text);
    const auto span = FindSection(lines, section);
    if (!span) {
        return std::nullopt;
    }
    for (std::size_t i = span->headerLine + 1; i < span->endLine; ++i) {
        const auto entry = KeyAndValue(lines[i].content);
        if (entry && EqualsIgnoringCase(entry->first, key)) {
            std::string value(Unquote(entry->second));
            if (value.size() > kSettingValueMaxLength) {
                value.resize(kSettingValueMaxLength);
            }
            return value;
        }
    }
    return std::nullopt;
}

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value)
{
    std::string newLine(key);
    newLine += '=';
    newLine += StoredForm(value);
    newLine += '\n';
    const auto lines = SplitLines(text);
    const auto span = FindSection(lines, section);
    std::string out;
    if (!span) {
        out = std::string(text);
        if (!out.empty() && out.back() != '\n') {
            out += '\n';
        }
        out += '[';
        out.append(section);
        out += "]\n";
        out += newLine;
        return out;
    }
    // Replace the key's line, or add it after the section's last entry.
    constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
    std::size_t replaceAt = kNoLine;
    std::size_t insertAfter = span->headerLine;
    for (std::size_t i = span->headerLine + 1; i < span->endLine; ++i) {
        if (!Trim(lines[i].content).empty()) {
            insertAfter = i;
        }
        const auto entry = KeyAndValue(lines[i].content);
        if (entry && EqualsIgnoringCase(entry->first, key)) {
            replaceAt = i;
            break;
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == replaceAt) {
            out += newLine;
            continue;
        }
        out.append(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (replaceAt == kNoLine && i == insertAfter) {
            if (out.back() != '\n') {
                out += '\n';
            }
            out += newLine;
        }
    }
    return out;
}

bool IsStorableSettingValue(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string ReadSetting(const std::filesystem::path& file, std::string_view section, std::string_view key)
{
    if (file.empty()) {
        return {};
    }
    const auto text = ReadWholeFile(file);
    if (!text) {
        return {};
    }
    return FindIniValue(*text, section, key).value_or(std::string());
}

bool WriteSetting(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  std::string_view value)
{
    if (file.empty() || !IsStorableSettingValue(value)) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return false;
    }
    // An existing file that cannot be read is started afresh rather than kept.
    const std::string current = ReadWholeFile(file).value_or(std::string());
    const std::string updated = SetIniValue(current, section, key, value);

    // A new file of a unique name (never through a link planted at a known
    // name), on disk before it replaces the old one, so that a crash leaves
    // the old settings or the new ones, never an empty file.
    const FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        return false;
    }
    SafeOpen aside = CreateUniqueFileAt(folder.Get(), file.filename().string() + ".new-");
    if (!aside.file.IsOpen()) {
        return false;
    }
    if (!WriteAll(aside.file.Get(), updated) || ::fsync(aside.file.Get()) != 0 || !aside.file.Close() ||
        ::renameat(folder.Get(), aside.name.c_str(), folder.Get(), file.filename().c_str()) != 0) {
        ::unlinkat(folder.Get(), aside.name.c_str(), 0);
        return false;
    }
    ::fsync(folder.Get());
    return true;
}

} // namespace tolvane

namespace tolvane {

SignaturePolicy SignaturePolicyFrom(bool option, const std::filesystem::path& userSettings,
                                    const std::filesystem::path& systemSettings, std::string_view trustFolder)
{
    SignaturePolicy policy;
    policy.required = option || ReadSetting(userSettings, kFirmwareSection, kRequireSignedKey) == "1" ||
                      ReadSetting(systemSettings, kFirmwareSection, kRequireSignedKey) == "1";
    if (!trustFolder.empty()) {
        policy.trustFolder = trustFolder;
    }
    return policy;
}

} // namespace tolvane
