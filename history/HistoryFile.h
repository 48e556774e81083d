#pragma once
// The service history's file: JSON lines in the XDG state folder, appended by
// the window and the command line, possibly at the same time.
//
// Each record goes in with whole writes of one line on a descriptor opened
// with O_APPEND, then fsync, so a crash leaves at most one torn last line,
// which readers skip (and the next append starts on a fresh line). Appends,
// the move of the older records and reads all hold history.lock (appends and
// the move exclusively, reads shared), taken without blocking and waited for
// no longer than a short time limit that a stop cuts short: a record that
// cannot have the lock is skipped and said, a read that cannot have it fails.
//
// When an append takes the file past the size bound, the older half of its
// lines moves to history.jsonl.1 (replacing the generation before): both
// halves are written to new files of unique names first and swapped in
// afterwards, so the move either leaves both files as they were or both
// changed. A move that failed is tried again only after the file has grown by
// another tenth of the bound, not on every append.
//
// No link is followed and nothing but a real folder and regular files is
// taken at the folder, history.jsonl, history.jsonl.1 and history.lock; no
// open waits on a FIFO.
//
// Any thread; every call opens and closes its own descriptors.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/RunContext.h"
#include "common/Translatable.h"

namespace tolvane {

inline constexpr std::uint64_t kHistoryRotateBytes = 10'000'000;
// After a move that failed, the next try waits for this share of the bound.
inline constexpr std::uint64_t kHistoryRotateRetryParts = 10;
inline constexpr const char* kHistoryFileName = "history.jsonl";
inline constexpr const char* kOlderHistoryFileName = "history.jsonl.1";
inline constexpr const char* kHistoryLockName = "history.lock";

// $XDG_STATE_HOME/tolvane when that is an absolute path, else
// $HOME/.local/state/tolvane; empty when neither gives an absolute folder.
std::filesystem::path HistoryFolderFrom(std::string_view xdgStateHome, std::string_view home);
// The same, from this process's environment (and the password database when
// HOME is unset).
std::filesystem::path HistoryFolder();

// How a call treats the lock and the size bound.
struct HistoryAccess {
    std::chrono::milliseconds lockWait = kHistoryLockWait;
    // Asked while the lock is waited for: true ends the wait (a stop signal).
    std::function<bool()> stopRequested;
    std::uint64_t rotateBytes = kHistoryRotateBytes;
};

struct HistoryAppend {
    bool written = false;  // the record is in the file, on disk
    // Why it is not, or, when it is, why the older records could not be
    // moved away; empty when all went well.
    std::string problem;
};

// Appends the record (one line of text, without its line end), creating the
// folder and file as needed, then moves the older half away when this append
// took the file past the bound.
HistoryAppend AppendHistoryLine(const std::filesystem::path& folder, std::string_view record,
                                const HistoryAccess& access = {});

// Why a program has no history: no folder to keep it in.
inline constexpr const char* kNoHistoryPlace =
    N_("there is no place for it (neither XDG_STATE_HOME nor HOME is set)");

// Appends a record line to the history in folder (empty: there is none) and
// says, for standard error after the program's prefix, what went wrong: "the
// service history was not written: ..." or, when the record is in but the
// older ones could not be moved, "the service history was written, but ...";
// an empty text when all went well. The job that made the record goes on
// either way.
std::string KeepHistoryRecord(const std::filesystem::path& folder, std::string_view record,
                              const HistoryAccess& access = {});

struct HistoryLines {
    std::vector<std::string> lines;  // complete, non-empty lines, oldest first, the older generation first
    std::vector<std::string> notes;  // what was skipped or could not be read, for standard error
    bool readFailed = false;         // the history is there but could not be read (notes say why)
};

// Both generations, as one moment saw them; a folder or file that is not
// there gives no lines and no note.
HistoryLines ReadHistoryLines(const std::filesystem::path& folder, const HistoryAccess& access = {});

} // namespace tolvane
