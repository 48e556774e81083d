#pragma once
// The window's modal boxes (messages, the close question, the folder
// chooser), each registered while it is open, so a stop by signal can close
// them as if cancelled: a session that ends must not wait for a box nobody
// answers. Boxes may nest (a box opened while another is open).
//
// Window thread only.

#include <functional>
#include <list>
#include <string>

class wxString;
class wxWindow;

namespace tolvane::wx {

// A question while it is open, for its owner to change: retell shows another
// text in it, withdraw makes it return as a no. Both are empty while no
// question is open.
struct OpenQuestion {
    std::function<void(const std::string& text)> retell;
    std::function<void()> withdraw;
};

class ModalBoxes {
public:
    // While it lives, CancelAll() calls cancel (which makes the box return).
    class Open {
    public:
        Open(ModalBoxes& boxes, std::function<void()> cancel);
        ~Open();
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        ModalBoxes& boxes_;
        std::list<std::function<void()>>::iterator entry_;
    };

    // A box with one OK button; an empty caption shows the application's name.
    void Message(wxWindow& owner, const std::string& text, const std::string& caption);
    // A question with yes and no; true for yes. Cancelled or withdrawn, it is
    // a no. While it is open, *open (when given) reaches it.
    bool Question(wxWindow& owner, const std::string& text, const std::string& caption, const std::string& yes,
                  const std::string& no, OpenQuestion* open = nullptr);

    // A question with the toolkit's own yes and no, no the default, no
    // caption; true for yes. Cancelled, it is a no.
    bool YesNo(wxWindow& owner, const wxString& text);

    // Closes every open box as if cancelled, the latest first.
    void CancelAll();

private:
    std::list<std::function<void()>> open_;
};

} // namespace tolvane::wx
