#pragma once
// The event list: time-stamped lines of what happened, newest last (a tester
// came or went, a module was sent, a job failed and why, where a file went),
// the last kEventListLines of them, for the technician to read once a status
// text has gone. It opens and closes under its header; the lines can be
// selected and copied, or copied all at once. A widget of its own, so every
// window of the program can keep one.
//
// Window thread only.

#include <wx/panel.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

class wxButton;
class wxTextCtrl;

namespace tolvane::wx {

inline constexpr std::size_t kEventListLines = 500;

// The lines themselves: the newest kept, each with its time of day.
class EventLines {
public:
    explicit EventLines(std::size_t capacity = kEventListLines) : capacity_(capacity) {}
    // Adds a line; true when the oldest had to go to make room.
    bool Add(std::string line);
    const std::deque<std::string>& Lines() const { return lines_; }
    std::string Joined() const;  // every line, each ended by '\n'

private:
    std::size_t capacity_;
    std::deque<std::string> lines_;
};

// "14:03:27 " for the local time of day at `when`.
std::string TimeOfDay(std::chrono::system_clock::time_point when);

class EventList : public wxPanel {
public:
    // width in pixels; opened: shown open at first. onToggle hears every
    // opening and closing by the technician, after the list has resized itself.
    EventList(wxWindow* parent, wxWindowID id, const wxPoint& position, int width, bool opened,
              std::function<void(bool opened)> onToggle);

    // A line of what happened now (one line: line breaks become blanks).
    void Add(const std::string& text);

    bool Opened() const { return opened_; }
    void Open(bool opened);
    const EventLines& Lines() const { return lines_; }
    // Every line to the clipboard.
    void CopyAll() const;

private:
    void ShowOpened();

    EventLines lines_;
    bool opened_ = false;
    std::function<void(bool)> onToggle_;
    wxButton* header_ = nullptr;
    wxButton* copy_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    int width_ = 0;
};

} // namespace tolvane::wx
