#pragma once
// With --json, a command that ends with a status other than 0 before it
// printed its document prints an error object on standard output instead,
// so a script that reads standard output always gets one document:
//   {"format_version":1,"error":"...","exit_status":3,"meaning":"no tester"}
// (docs/schema/error.schema.json). The error is the last message the run
// wrote to standard error after the program's name, with the indented lines
// that follow it (a file and the system's reason).
//
// A JsonFailureWatch sits between a run and its standard output and error.
// Its writers may be called from any thread: the testers of an update of
// several write from their own threads under locks of their own, and the
// update station's scan beside them; mutex_ keeps its notes whole.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::cli {

// "failed", "usage", "no tester" or "stopped" for an exit status.
std::string ExitStatusMeaning(int status);

// The error object for an exit status and the message, with its newline.
std::string JsonErrorDocument(int status, std::string_view error);

// Whether the words ask for --json (as the parser would take them, before a
// "--"), for a command line that did not parse.
bool AsksForJson(const std::vector<std::string>& arguments);

class JsonFailureWatch {
public:
    using Stream = std::function<void(std::string_view)>;
    // prefix: the program's name and ": ", as its messages begin.
    JsonFailureWatch(Stream out, Stream err, std::string prefix);

    // What the run writes through: they pass everything on and take note.
    Stream Out();
    Stream Err();

    // Messages written from now on are not the error (the closing counts of -v).
    void Freeze();

    // The error object when nothing was printed and status is not 0; else "".
    std::string Document(int status) const;

private:
    void Take(std::string_view text);

    Stream out_;
    Stream err_;
    std::string prefix_;
    mutable std::mutex mutex_;  // guards printed_, frozen_, partial_ and error_
    bool printed_ = false;
    bool frozen_ = false;
    std::string partial_;  // standard error's line not yet ended
    std::string error_;
};

} // namespace tolvane::cli
