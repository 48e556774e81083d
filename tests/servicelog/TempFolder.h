/*
 * Owns one directory made by mkdtemp for the object's lifetime and turns bare file names into
 * paths inside it. Whole-file binary reads and writes build on that; their static forms take a
 * full path and need no object.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace tolvane::testing {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-servicelog-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; path_
        // stays empty if it fails.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempFolder()
    {
        // With an error code a failed removal is ignored; the throwing overload could end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

    void Write(std::string_view name, std::string_view bytes) const { WriteFile(File(name), bytes); }
    std::string Read(std::string_view name) const { return ReadFile(File(name)); }

    // Replaces earlier contents. The temporary stream closes at the end of the statement, so a
    // following read finds the bytes.
    static void WriteFile(const std::string& path, std::string_view bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
};

} // namespace tolvane::testing
