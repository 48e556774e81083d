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

class wxWindow;

namespace tolvane::wx {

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
    // A question with yes and no; true for yes. Cancelled, it is a no.
    bool Question(wxWindow& owner, const std::string& text, const std::string& caption, const std::string& yes,
                  const std::string& no);

    // Closes every open box as if cancelled, the latest first.
    void CancelAll();

private:
    std::list<std::function<void()>> open_;
};

} // namespace tolvane::wx
