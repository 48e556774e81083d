#include "cli/JsonFailure.h"

#include "cli/CliRun.h"
#include "common/JsonWriter.h"

namespace tolvane::cli {

namespace {
constexpr std::string_view kJsonOption = "--json";
constexpr std::string_view kShortestJsonOption = "--j";  // no other option begins so
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kContinuation = "  ";  // a message's further lines
constexpr char kCarriageReturn = '\r';
constexpr std::string_view kEraseLine = "\x1b[K";
} // namespace

std::string ExitStatusMeaning(int status)
{
    switch (status) {
    case kExitFailed: return "failed";
    case kExitUsage: return "usage";
    case kExitNoTester: return "no tester";
    default: return status > kExitSignalBase ? "stopped" : "failed";
    }
}

std::string JsonErrorDocument(int status, std::string_view error)
{
    JsonWriter json;
    json.BeginDocument().Key("error").String(error).Key("exit_status").Int(status);
    json.Key("meaning").String(ExitStatusMeaning(status)).EndObject();
    return json.Text() + "\n";
}

bool AsksForJson(const std::vector<std::string>& arguments)
{
    for (const std::string& word : arguments) {
        if (word == kEndOfOptions) {
            return false;
        }
        if (word.size() >= kShortestJsonOption.size() && kJsonOption.starts_with(word)) {
            return true;
        }
    }
    return false;
}

JsonFailureWatch::JsonFailureWatch(Stream out, Stream err, std::string prefix)
    : out_(std::move(out)), err_(std::move(err)), prefix_(std::move(prefix))
{
}

JsonFailureWatch::Stream JsonFailureWatch::Out()
{
    return [this](std::string_view text) {
        {
            const std::lock_guard lock(mutex_);
            printed_ = printed_ || !text.empty();
        }
        out_(text);
    };
}

JsonFailureWatch::Stream JsonFailureWatch::Err()
{
    return [this](std::string_view text) {
        Take(text);
        err_(text);
    };
}

void JsonFailureWatch::Freeze()
{
    const std::lock_guard lock(mutex_);
    frozen_ = true;
}

void JsonFailureWatch::Take(std::string_view text)
{
    const std::lock_guard lock(mutex_);
    if (frozen_) {
        return;
    }
    partial_ += text;
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1)) {
        std::string_view line(partial_.data(), end);
        // A progress bar redrawn in place: only what follows its last return counts.
        if (const std::size_t back = line.rfind(kCarriageReturn); back != std::string_view::npos) {
            line.remove_prefix(back + 1);
        }
        if (line.starts_with(kEraseLine)) {
            line.remove_prefix(kEraseLine.size());
        }
        if (line.starts_with(prefix_)) {
            error_ = line.substr(prefix_.size());
        } else if (line.starts_with(kContinuation) && !error_.empty()) {
            // Appended piece by piece: GCC 12 at -O3 misreads the concatenation
            // as an overlapping copy (-Wrestrict).
            error_ += '\n';
            error_ += line.substr(kContinuation.size());
        }
    }
}

std::string JsonFailureWatch::Document(int status) const
{
    const std::lock_guard lock(mutex_);
    if (printed_ || status == kExitDone) {
        return {};
    }
    return JsonErrorDocument(status, error_);
}

} // namespace tolvane::cli
