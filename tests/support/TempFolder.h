#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes: the one scratch folder of tests, benchmarks and
// the soak program. Any thread; one owner.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace tolvane::testing {

class TempFolder {
public:
    // Throws when no folder can be made: a test must never write beside one.
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "cannot create a folder from " + pattern);
        }
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The full path of a file of this name in the folder.
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    // Writes a file of this name in the folder, replacing it; gives its full path.
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const
    {
        WriteFile(File(name), bytes);
        return path_ / name;
    }
    std::filesystem::path Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const
    {
        return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::string Read(std::string_view name) const { return ReadFile(File(name)); }

    // Throws when the file cannot be written whole.
    static void WriteFile(const std::string& path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            throw std::system_error(errno, std::generic_category(), "cannot write " + path);
        }
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

} // namespace tolvane::testing
