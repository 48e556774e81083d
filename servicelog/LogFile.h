#pragma once
// The .log file: a sequence of blocks, one per completed download, each the
// tester's log bytes as received followed by a LogTrailer. Opened for
// appending before the download starts; a block is appended only once the
// whole log has arrived.
//
// Worker thread only.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tolvane {

class LogFile {
public:
    // Opens (creating if missing) for appending, bytes unchanged; check IsOpen.
    explicit LogFile(std::string path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    // Appends log and a LogTrailer, flushes and closes the file. True only when
    // every byte reached the file. On a failure the file is closed and cut back
    // to its length before the block where the file system allows it, so that
    // no partial block stays in front of later ones.
    bool AppendBlockAndClose(std::span<const std::uint8_t> log);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    long lengthAtOpen_ = -1;
};

} // namespace tolvane
