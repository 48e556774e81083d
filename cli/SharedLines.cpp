#include "cli/SharedLines.h"

namespace tolvane::cli {

namespace {
constexpr std::string_view kNameEnd = ": ";
} // namespace

void SharedLines::Write(std::string_view text)
{
    const std::lock_guard lock(m_Mutex);
    write_(text);
}

SharedLines::Writer SharedLines::Named(const std::string& name)
{
    return [this, &name](std::string_view text) { Write(NameLines(name, text)); };
}

std::string NameLines(const std::string& name, std::string_view text)
{
    std::string named;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        named += name;
        named += kNameEnd;
        named += text.substr(at, next - at);
        at = next;
    }
    return named;
}

} // namespace tolvane::cli
