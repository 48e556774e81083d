#include "app/WindowSlot.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>

#include "common/FileLock.h"
#include "common/SafeFile.h"

namespace tolvane {

std::optional<WindowSlot> WindowSlot::TakeFree(const std::filesystem::path& folder, const std::string& namePrefix,
                                               int count)
{
    const SafeOpen opened = OpenFolder(folder);
    if (!opened.file.IsOpen()) {
        return std::nullopt;
    }
    for (int index = 0; index < count; ++index) {
        const std::string name = namePrefix + std::to_string(index);
        SafeOpen lock = OpenRegularFileAt(opened.file.Get(), name.c_str(), O_RDWR | O_CREAT);
        if (!lock.file.IsOpen()) {
            continue;
        }
        // One try: a slot that is held stays held, the next one is asked.
        switch (TakeLock(lock.file.Get(), LOCK_EX, std::chrono::milliseconds(0), {})) {
        case LockWait::Taken: return WindowSlot(std::move(lock.file), index);
        case LockWait::Unsupported: return std::nullopt;
        case LockWait::Busy:
        case LockWait::Interrupted: break;
        }
    }
    return std::nullopt;
}

namespace {

// How many places fit along one side: the first, and one per whole step the
// room beyond the window holds.
int PlacesAlong(int room, int window, int step)
{
    return step > 0 && room > window ? (room - window) / step + 1 : 1;
}

} // namespace

ScreenPoint CascadePlace(int slot, const ScreenRect& workArea, int windowWidth, int windowHeight, ScreenPoint step)
{
    const int places = std::min(PlacesAlong(workArea.width, windowWidth, step.x),
                                PlacesAlong(workArea.height, windowHeight, step.y));
    const int place = std::max(slot, 0) % places;
    return {workArea.origin.x + place * step.x, workArea.origin.y + place * step.y};
}

} // namespace tolvane
