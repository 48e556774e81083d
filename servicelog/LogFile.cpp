#include "servicelog/LogFile.h"

#include <unistd.h>

#include <utility>

#include "servicelog/LogTrailer.h"

namespace tolvane {

LogFile::LogFile(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "ab+"))
{
    if (file_ != nullptr && std::fseek(file_, 0, SEEK_END) == 0) {
        lengthAtOpen_ = std::ftell(file_);
    }
}

LogFile::~LogFile()
{
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool LogFile::AppendBlockAndClose(std::span<const std::uint8_t> log)
{
    if (file_ == nullptr) {
        return false;
    }
    const LogTrailerBytes trailer = EncodeLogTrailer(LogTrailerWords{});
    bool written = std::fwrite(log.data(), 1, log.size(), file_) == log.size();
    written = written && std::fwrite(trailer.data(), 1, trailer.size(), file_) == trailer.size();
    written = written && std::fflush(file_) == 0;
    written = std::fclose(std::exchange(file_, nullptr)) == 0 && written;
    if (!written && lengthAtOpen_ >= 0) {
        // Best effort: a device file or a vanished folder may refuse it.
        static_cast<void>(::truncate(path_.c_str(), lengthAtOpen_));
    }
    return written;
}

} // namespace tolvane
