#pragma once
// The service history's file: JSON lines in the XDG state folder, appended by
// the window and the command line, possibly at the same time.
//
// Each record goes in with one write() of a whole line on a descriptor opened
// with O_APPEND, then fsync, so records of two programs never interleave and a
// crash leaves at most one torn last line, which readers skip (and the next
// append starts on a fresh line). When the file passes the size bound, the
// older half of its lines moves to history.jsonl.1 (replacing the generation
// before). Appends hold a shared lock on history.lock and the move an
// exclusive one, so no record is written into a file being moved away.
//
// Any thread; every call opens and closes its own descriptors.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

inline constexpr std::uint64_t kHistoryRotateBytes = 10'000'000;
inline constexpr const char* kHistoryFileName = "history.jsonl";
inline constexpr const char* kOlderHistoryFileName = "history.jsonl.1";
inline constexpr const char* kHistoryLockName = "history.lock";

// $XDG_STATE_HOME/tolvane when that is an absolute path, else
// $HOME/.local/state/tolvane; empty when neither gives an absolute folder.
std::filesystem::path HistoryFolderFrom(std::string_view xdgStateHome, std::string_view home);
// The same, from this process's environment (and the password database when
// HOME is unset).
std::filesystem::path HistoryFolder();

// Appends the record (one line of text, without its line end), creating the
// folder and file as needed, then moves the older half away once the file is
// larger than rotateBytes. Returns why it could not, or an empty text.
std::string AppendHistoryLine(const std::filesystem::path& folder, std::string_view record,
                              std::uint64_t rotateBytes = kHistoryRotateBytes);

// Why a program has no history: no folder to keep it in.
inline constexpr const char* kNoHistoryPlace = "there is no place for it (neither XDG_STATE_HOME nor HOME is set)";

// Appends a record line to the history in folder (empty: there is none) and
// says, for standard error after the program's prefix, why it could not:
// "the service history was not written: ..."; an empty text when it was.
// The job that made the record goes on either way.
std::string KeepHistoryRecord(const std::filesystem::path& folder, std::string_view record);

struct HistoryLines {
    std::vector<std::string> lines;  // complete, non-empty lines, oldest first, the older generation first
    std::vector<std::string> notes;  // what was skipped or could not be read, for standard error
    bool readFailed = false;         // a file is there but could not be read
};

// Both generations; a folder or file that is not there gives no lines and no note.
HistoryLines ReadHistoryLines(const std::filesystem::path& folder);

} // namespace tolvane
