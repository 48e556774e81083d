#pragma once
// The .log file: a sequence of blocks, one per completed download, each the
// tester's log bytes as received followed by a LogTrailer. Opened for
// appending before the download starts; a block is appended only once the
// whole log has arrived, and counts as written only once it is on disk, since
// the tester's log is cleared after it.
//
// The path must name a regular file or nothing yet. Anything else (a link, a
// pipe, a device node, a folder) is refused without waiting: the worker must
// never hang in an open or a write, nor write where a link points. A file this object created and that got no
// block (the download failed or was stopped) is removed again when the object
// goes, so "the file is unchanged" holds for a file that was not there.
//
// Worker thread only.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/FileDescriptor.h"
#include "common/RunContext.h"

namespace tolvane {

// How an append to a pipe or socket waits for its reader, which may be slow,
// stopped or stuck: it gives up once stopped() says so (the run's stop) or
// once the reader has taken nothing for stall.
struct StreamWait {
    std::function<bool()> stopped;  // empty: no stop comes
    std::chrono::milliseconds stall = kStreamStallLimit;
};

class LogFile {
public:
    // Opens (creating if missing) for appending, bytes unchanged; check IsOpen.
    explicit LogFile(const std::string& path);
    // Appends to an open descriptor (standard output: a pipe, a terminal or
    // the file it was redirected to), through a copy of it. A pipe or a
    // terminal has no disk: the block counts as written once it went out,
    // and it is written as its reader takes it, never blocking (StreamWait).
    explicit LogFile(int descriptor);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }

    // Appends log and a LogTrailer, fsyncs and closes the file. True only when
    // every byte reached the disk. On a failure the file is cut back to its
    // length before the block where the file system allows it, so that no
    // partial block stays in front of later ones. wait: for a pipe or socket.
    bool AppendBlockAndClose(std::span<const std::uint8_t> log, const StreamWait& wait = {});

    // The append to a pipe or socket was given up for the run's stop.
    bool Stopped() const { return stopped_; }

    // Why the open or the append failed, in the system's words ("Permission
    // denied"); empty while nothing failed.
    const std::string& FailureReason() const { return reason_; }

private:
    FileDescriptor file_;
    off_t lengthAtOpen_ = 0;
    std::string reason_;
    std::string path_;
    bool createdHere_ = false;  // the open made the file
    bool stream_ = false;       // a pipe or a terminal: nothing to sync or cut
    bool stopped_ = false;
    bool blockWritten_ = false;
    dev_t device_ = 0;  // the file opened, to remove only that one
    ino_t inode_ = 0;
};

} // namespace tolvane
