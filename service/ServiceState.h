#pragma once
// What the window and its worker share across threads besides the panel and
// the tester session: the one-shot requests the window raises and the worker
// takes, the run flag and the close handshake, and the program's folder.
// Owned by the window program's side; the jobs below app/ never see it (they
// are handed requests and a tester session instead). The command line uses
// RunningFlag alone, as its stop flag.
//
// Every flag is a SharedByte (release store, acquire load); each has one
// raising side and one clearing side, see the comments.

#include <array>
#include <cstddef>

#include "common/SharedByte.h"

namespace tolvane {

inline constexpr std::size_t kProgramFolderCapacity = 1024;  // holds at most 1023 characters

struct SharedState {
    SharedByte RunningFlag;    // 1 while the worker may go on; window drops it, worker sets it back last
    SharedByte UpdateRequest;  // window raises ("Update:"), worker takes it into a pass
    SharedByte LogRequest;     // window raises (log file confirmed), worker takes it into a download
    SharedByte ReportRequest;  // window raises ("Druckbericht"), worker takes it into a report
    SharedByte CloseRequest;   // window: close asked for; never cleared
    SharedWord CloseState;     // window only: 0 open, 1 stopping, 2 closing

    // Folder of the executable with its trailing separator; set once at start-up.
    std::array<char, kProgramFolderCapacity> ProgramFolder{};
};

extern SharedState ServiceState;

} // namespace tolvane
