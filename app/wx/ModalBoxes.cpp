#include "app/wx/ModalBoxes.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include <vector>

#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"

namespace tolvane::wx {

namespace {

wxString ApplicationName() { return wxTheApp ? wxTheApp->GetAppName() : wxString("tolvane"); }

// The box's own run ends on any response of its GTK dialog; a box drawn by
// wx itself ends with EndModal.
void CancelBox(wxDialog& box)
{
    if (GtkWidget* widget = box.GetHandle(); widget && GTK_IS_DIALOG(widget)) {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    } else if (box.IsModal()) {
        box.EndModal(wxID_CANCEL);
    }
}

// A box shown by GTK has its own text, set when it was shown; a box drawn by
// wx itself takes the new one from its message.
void RetellBox(wxMessageDialog& box, const wxString& text)
{
    box.SetMessage(text);
    if (GtkWidget* widget = box.GetHandle(); widget && GTK_IS_MESSAGE_DIALOG(widget)) {
        g_object_set(G_OBJECT(widget), "text", static_cast<const char*>(text.utf8_str()), nullptr);
    }
}

void AnswerNo(wxDialog& box)
{
    if (GtkWidget* widget = box.GetHandle(); widget && GTK_IS_DIALOG(widget)) {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_NO);
    } else if (box.IsModal()) {
        box.EndModal(wxID_NO);
    }
}

// Keeps an open question reachable while the box runs, and not after.
class QuestionReach {
public:
    QuestionReach(OpenQuestion* open, wxMessageDialog& box) : open_(open)
    {
        if (open_ != nullptr) {
            open_->retell = [&box](const std::string& text) { RetellBox(box, ShownMessage(text)); };
            open_->withdraw = [&box] { AnswerNo(box); };
        }
    }
    ~QuestionReach()
    {
        if (open_ != nullptr) {
            *open_ = {};
        }
    }
    QuestionReach(const QuestionReach&) = delete;
    QuestionReach& operator=(const QuestionReach&) = delete;

private:
    OpenQuestion* open_;
};

} // namespace

ModalBoxes::Open::Open(ModalBoxes& boxes, std::function<void()> cancel)
    : boxes_(boxes), entry_(boxes.open_.insert(boxes.open_.end(), std::move(cancel)))
{
}

ModalBoxes::Open::~Open() { boxes_.open_.erase(entry_); }

void ModalBoxes::Message(wxWindow& owner, const std::string& text, const std::string& caption)
{
    wxMessageDialog box(&owner, ShownMessage(text), caption.empty() ? ApplicationName() : Shown(caption), wxOK);
    const Open open(*this, [&box] { CancelBox(box); });
    box.ShowModal();
}

bool ModalBoxes::Question(wxWindow& owner, const std::string& text, const std::string& caption,
                          const std::string& yes, const std::string& no, OpenQuestion* open)
{
    wxMessageDialog box(&owner, ShownMessage(text), Shown(caption), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    box.SetYesNoLabels(Shown(yes), Shown(no));
    const Open cancel(*this, [&box] { CancelBox(box); });
    const QuestionReach reach(open, box);
    return box.ShowModal() == wxID_YES;
}

bool ModalBoxes::YesNo(wxWindow& owner, const wxString& text)
{
    wxMessageDialog box(&owner, text, wxEmptyString, wxYES_NO | wxNO_DEFAULT);
    const Open cancel(*this, [&box] { CancelBox(box); });
    return box.ShowModal() == wxID_YES;
}

void ModalBoxes::CancelAll()
{
    // A cancel may run code that opens or closes boxes: work on a copy.
    std::vector<std::function<void()>> cancels(open_.rbegin(), open_.rend());
    for (const auto& cancel : cancels) {
        cancel();
    }
}

} // namespace tolvane::wx
