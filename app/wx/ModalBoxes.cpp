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
                          const std::string& yes, const std::string& no)
{
    wxMessageDialog box(&owner, ShownMessage(text), Shown(caption), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    box.SetYesNoLabels(Shown(yes), Shown(no));
    const Open open(*this, [&box] { CancelBox(box); });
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
