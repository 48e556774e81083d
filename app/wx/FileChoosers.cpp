#include "app/wx/FileChoosers.h"

#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <filesystem>
#include <system_error>

#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"

namespace tolvane::wx {

namespace {

// GTK's "*.*" matches only names with a dot; "*" matches every file.
constexpr const char* kLogFileFilter = N_("LOG files (*.log)|*.log|All Files (*.*)|*");
constexpr const char* kFolderBrowserTitle = N_("Select folder");
constexpr const char* kSaveDialogTitle = N_("Save As");  // the platform's usual title of a save dialog
constexpr const char* kCancelLabel = N_("_Abbrechen");
constexpr const char* kChooseLabel = N_("_Ausw\xC3\xA4hlen");

} // namespace

std::optional<std::string> AskForFolder(wxWindow& owner, const std::string& start, ModalBoxes& boxes,
                                        const RunFolderChooser& run)
{
    GtkWidget* widget = gtk_file_chooser_dialog_new(
        Tr(kFolderBrowserTitle).c_str(), GTK_WINDOW(owner.GetHandle()), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        Tr(kCancelLabel).c_str(), GTK_RESPONSE_CANCEL, Tr(kChooseLabel).c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkDialog* dialog = GTK_DIALOG(widget);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    // File names in GTK are the file system's bytes: nothing is converted.
    gtk_file_chooser_set_current_folder(chooser, start.c_str());

    int response = GTK_RESPONSE_CANCEL;
    {
        const ModalBoxes::Open open(boxes, [dialog] { gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL); });
        response = run ? run(*dialog) : gtk_dialog_run(dialog);
    }
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::string(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(widget);
    return chosen;
}

std::optional<std::string> AskForLogFile(wxWindow& owner, const std::string& initialPath)
{
    const wxFileName initial(ToWx(initialPath));
    wxFileDialog chooser(&owner, Shown(kSaveDialogTitle), initial.GetPath(), initial.GetFullName(),
                         Shown(kLogFileFilter), wxFD_SAVE);
    chooser.SetFilterIndex(0);
    if (chooser.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return FromWx(chooser.GetPath());
}

std::string BrowseStart(const std::string& firmwareFolder)
{
    std::error_code error;
    if (!firmwareFolder.empty() && std::filesystem::is_directory(firmwareFolder, error)) {
        // A relative folder is resolved against the working directory: "fw" under /home/x becomes
        // /home/x/fw. With the error_code overloads a failure falls through to the home folder
        // instead of throwing.
        const std::filesystem::path absolute = std::filesystem::absolute(firmwareFolder, error);
        if (!error) {
            return absolute.string();
        }
    }
    return FromWx(wxGetHomeDir());
}

} // namespace tolvane::wx
