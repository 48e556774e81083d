#pragma once
// The signals a write can raise, SIGPIPE (the reader of a pipe went away) and
// SIGXFSZ (the file-size limit was reached), are ignored by both programs, so
// such a write fails with EPIPE or EFBIG and is an error of that write alone:
// a transfer in flight always finishes and its record is kept. A program the
// tools start (the desktop's viewer) gets them back at their defaults.
// Standard streams that were closed at start are held by a descriptor that
// refuses writes, so no file the program opens takes their number and a
// result written to them fails instead of landing in that file.
//
// IgnoreWriteSignals and HoldClosedStandardStreams: main thread, at start,
// before any other thread. SpawnProgram: any thread.

#include <signal.h>
#include <sys/types.h>

#include <array>

namespace tolvane {

inline constexpr std::array<int, 2> kWriteSignals = {SIGPIPE, SIGXFSZ};

void IgnoreWriteSignals();

void HoldClosedStandardStreams();

// posix_spawnp of program (looked for on PATH) with argv and this process's
// environment, the write signals at their defaults in it and no signal
// blocked; returns
// posix_spawnp's error number, 0 when it started.
int SpawnProgram(pid_t& pid, const char* program, char* const argv[]);

} // namespace tolvane
