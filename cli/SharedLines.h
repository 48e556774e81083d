#pragma once
// Standard output or standard error shared by the threads of several
// testers: each write goes out whole, never into another's, and a tester's
// writer opens each of its lines with the tester's name ("4711: ").
//
// Any thread; the writers live as long as their SharedLines.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tolvane::cli {

class SharedLines {
public:
    using Writer = std::function<void(std::string_view)>;

    explicit SharedLines(Writer write) : write_(std::move(write)) {}
    SharedLines(const SharedLines&) = delete;
    SharedLines& operator=(const SharedLines&) = delete;

    // As it stands (the text ends its own lines).
    void Write(std::string_view text);
    // A writer that puts name before every line it writes. name is read at
    // each write, so it must outlive the writer; whoever changes it does so
    // while nobody writes through it.
    Writer Named(const std::string& name);

private:
    Writer write_;
    std::mutex m_Mutex;  // guards the order of writes through write_
};

// "4711: " before every line of text (a last line without its end too).
std::string NameLines(const std::string& name, std::string_view text);

} // namespace tolvane::cli
