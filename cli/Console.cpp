#include "cli/Console.h"

namespace tolvane::cli {

namespace {
// Carriage return, then erase to the end of the line.
constexpr std::string_view kRedrawLine = "\r\x1b[K";
constexpr char kCarriageReturn = '\r';
} // namespace

void Console::Line(std::string_view text)
{
    std::lock_guard lock(mutex_);
    std::string out;
    if (barOpen_) {
        out += '\n';
        barOpen_ = false;
    }
    out += text;
    out += '\n';
    write_(out);
}

void Console::Progress(std::string_view text)
{
    if (verbosity_ != Verbosity::Quiet) {
        Line(text);
    }
}

void Console::Detail(std::string_view text)
{
    if (verbosity_ == Verbosity::Verbose) {
        Line(text);
    }
}

void Console::Bar(std::string_view name, std::string_view text)
{
    if (verbosity_ == Verbosity::Quiet) {
        return;
    }
    if (!terminal_) {
        Line(text);
        return;
    }
    std::lock_guard lock(mutex_);
    std::string out;
    const bool sameBar = barOpen_ && barName_ == name;
    if (barOpen_ && !sameBar) {
        out += '\n';
    }
    if (escapes_) {
        out += kRedrawLine;
        out += text;
    } else {
        out += kCarriageReturn;
        out += text;
        if (sameBar && barWidth_ > text.size()) {
            out.append(barWidth_ - text.size(), ' ');
        }
    }
    write_(out);
    barOpen_ = true;
    barName_ = name;
    barWidth_ = text.size();
}

void Console::EndBar(std::string_view name)
{
    std::lock_guard lock(mutex_);
    if (barOpen_ && (name.empty() || name == barName_)) {
        write_("\n");
        barOpen_ = false;
    }
}

} // namespace tolvane::cli
