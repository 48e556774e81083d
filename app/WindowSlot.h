#pragma once
// A place of its own for each window of a user session, so a second window
// opens beside the first (cascaded) instead of on top of it. Slot k is held by
// a lock (flock) on its own file in the session's runtime folder for as long as
// the window lives. A slot is free when no running window holds that lock: the
// kernel drops it when the window ends, however it ends (SIGKILL too), so no
// list of windows is kept anywhere that could go stale, and two windows that
// start together never take the same slot. The files stay, empty (one removed
// while a window still opened it could be locked by two windows on two files).
//
// Any thread; each slot belongs to whoever took it.

#include <filesystem>
#include <optional>
#include <string>

#include "common/FileDescriptor.h"

namespace tolvane {

class WindowSlot {
public:
    // The lowest of the slots 0 to count - 1 that nobody holds, taken until the
    // object goes. The lock of slot k is the file namePrefix + k in folder; a
    // name that is not a regular file (a planted link, a FIFO) is passed over.
    // Nothing when every slot is held or the folder cannot hold locks.
    static std::optional<WindowSlot> TakeFree(const std::filesystem::path& folder, const std::string& namePrefix,
                                              int count);

    int Index() const { return index_; }

private:
    WindowSlot(FileDescriptor lock, int index) : lock_(std::move(lock)), index_(index) {}

    FileDescriptor lock_;
    int index_;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
    ScreenPoint origin;
    int width = 0;
    int height = 0;
};

// Where the window of a slot goes, in pixels: slot 0 at the work area's
// top-left corner, each further slot a step right and down, wrapping to the
// corner where the window would leave the work area (a window larger than the
// area stays at the corner).
ScreenPoint CascadePlace(int slot, const ScreenRect& workArea, int windowWidth, int windowHeight, ScreenPoint step);

} // namespace tolvane
