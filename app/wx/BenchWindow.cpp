#include "app/wx/BenchWindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "app/wx/AppIcon.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/EventList.h"
#include "app/wx/StatusTexts.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "common/Pacing.h"
#include "common/Translatable.h"
#include "common/WriteSignals.h"
#include "history/HistoryFile.h"
#include "service/JournalSwitch.h"
#include "service/Settings.h"
#include "service/Startup.h"

namespace tolvane::wx {

namespace {

constexpr const char* kBenchName = N_("Werkbank");
constexpr const char* kCaptionDash = " \xE2\x80\x93 ";  // " – ", as the panel's caption has it
constexpr const char* kAutomaticQuestion = N_("Jeden angeschlossenen Tester automatisch aktualisieren?");
constexpr const char* kStopQuestion =
    N_("Updates laufen: nach dem laufenden Block abbrechen und schlie\xC3\x9F" "en?\n"
       "Die Tester bleiben dann nicht aktualisiert.");
constexpr const char* kOpenedValue = "1";
constexpr const char* kClosedValue = "0";
constexpr const char* kBenchSection = "bench";
constexpr int kListWidthPx = 820;
constexpr int kListHeightPx = 220;
constexpr int kGapPx = 6;
constexpr int kTextColumnPx = 230;      // the state and the last result
constexpr int kProgressColumnPx = 110;
constexpr const char* kBenchEventListKey = "EventList";  // in kBenchSection: whether its event list is open

enum Column { SerialColumn, HwColumn, PortColumn, StateColumn, DueColumn, ProgressColumn, LastColumn };

// An event's line as shown: its sentence translated, each value as the
// window shows a text of the jobs (translated where the catalogue has it).
std::string EventText(const BenchEvent& event)
{
    if (event.pass) {
        return FinishedText(FinishedPass{*event.pass}).value_or(std::string());
    }
    std::vector<std::string> values;
    for (const std::string& value : event.values) {
        values.push_back(FromWx(Shown(value)));
    }
    if (event.sentence == nullptr) {
        return values.empty() ? std::string() : values.front();
    }
    const std::string sentence = Tr(event.sentence);
    switch (values.size()) {
    case 0: return sentence;
    case 1: return FillIn(sentence, {values[0]});
    default: return FillIn(sentence, {values[0], values[1]});
    }
}

} // namespace

BenchWindow::BenchWindow(wxWindow* parent, RunContext& run, BenchSetup setup)
    : wxDialog(parent, wxID_ANY, ToWx(std::string(kDialogCaption) + kCaptionDash + Tr(kBenchName)), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX),
      run_(run), setup_(std::move(setup)), rows_([this] { CallAfter(&BenchWindow::Woken); }), tick_(this)
{
    if (!setup_.askYesNo) {
        setup_.askYesNo = [this](wxWindow& owner, const std::string& text) {
            return boxes_.YesNo(owner, ToWx(text));
        };
    }
    SetIcons(AppIcons());
    Build();
    Bind(wxEVT_TIMER, &BenchWindow::OnTick, this);
    Bind(wxEVT_CLOSE_WINDOW, &BenchWindow::OnClose, this);
}

BenchWindow::~BenchWindow()
{
    StopBench();
    if (imagesReserved_) {
        ReleaseImageBuffers(images_);
    }
}

void BenchWindow::Build()
{
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    folderRow->Add(new wxStaticText(this, wxID_ANY, ToWx(Tr("Firmware Ordner"))), 0, wxALIGN_CENTER_VERTICAL);
    std::string folder = ReadSetting(setup_.settingsFile, kPathsSection, kFirmwareFolderKey);
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::current_path(error).string();
    }
    folder_ = new wxTextCtrl(this, FolderId, ToWx(folder));
    folderRow->Add(folder_, 1, wxLEFT | wxEXPAND, kGapPx);
    column->Add(folderRow, 0, wxALL | wxEXPAND, kGapPx);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* updateAll = new wxButton(this, UpdateAllId, ToWx(Tr("&Alle aktualisieren")));
    updateAll_ = updateAll;
    updateAll->SetToolTip(ToWx(Tr("Jeden Tester, f\xC3\xBCr den etwas f\xC3\xA4llig ist, aktualisieren, alle zugleich")));
    buttons->Add(updateAll, 0, wxRIGHT, kGapPx);
    automaticBox_ = new wxCheckBox(this, AutomaticId, ToWx(Tr("Au&tomatisch")));
    automaticBox_->SetToolTip(ToWx(Tr("Jeden Tester aktualisieren, sobald er angesteckt wird")));
    buttons->Add(automaticBox_, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, kGapPx);

    list_ = new wxDataViewListCtrl(this, RowsId, wxDefaultPosition, wxSize(kListWidthPx, kListHeightPx),
                                   wxDV_SINGLE | wxDV_ROW_LINES);
    list_->AppendTextColumn(ToWx(Tr("SN")), wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    list_->AppendTextColumn(ToWx(Tr("HW")), wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    list_->AppendTextColumn(ToWx(Tr("Port")), wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    list_->AppendTextColumn(ToWx(Tr("Zustand")), wxDATAVIEW_CELL_INERT, kTextColumnPx);
    list_->AppendTextColumn(ToWx(Tr("F\xC3\xA4llig")), wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    list_->AppendProgressColumn(ToWx(Tr("Fortschritt")), wxDATAVIEW_CELL_INERT, kProgressColumnPx);
    list_->AppendTextColumn(ToWx(Tr("Letztes Ergebnis")), wxDATAVIEW_CELL_INERT, kTextColumnPx);
    column->Add(list_, 1, wxLEFT | wxRIGHT | wxEXPAND, kGapPx);

    const bool opened = ReadSetting(setup_.settingsFile, kBenchSection, kBenchEventListKey) != kClosedValue;
    events_ = new EventList(this, EventsId, wxDefaultPosition, kListWidthPx, opened, [this](bool nowOpened) {
        if (!setup_.settingsFile.empty()) {
            WriteSetting(setup_.settingsFile, kBenchSection, kBenchEventListKey, nowOpened ? kOpenedValue : kClosedValue);
        }
        GetSizer()->SetSizeHints(this);
        Layout();
    });
    column->Add(events_, 0, wxALL, kGapPx);
    SetSizerAndFit(column);

    Bind(wxEVT_TEXT, &BenchWindow::OnFolder, this, FolderId);
    Bind(wxEVT_BUTTON, &BenchWindow::OnUpdateAll, this, UpdateAllId);
    Bind(wxEVT_CHECKBOX, &BenchWindow::OnAutomatic, this, AutomaticId);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &BenchWindow::OnRowActivated, this);
    Bind(wxEVT_CHAR_HOOK, &BenchWindow::OnCharHook, this);
}

void BenchWindow::RunModal()
{
    StartBench();
    // The rows have the keyboard: Enter opens the chosen row's panel.
    CallAfter([this] { list_->SetFocus(); });
    ShowModal();
    StopBench();
}

void BenchWindow::StartBench()
{
    const StartupMessage show = [this](const std::string& text) {
        wxMessageDialog box(this, ShownMessage(text), wxEmptyString, wxOK);
        box.ShowModal();
    };
    imagesReserved_ = AllocateImageBuffers(images_, show, run_);
    if (!imagesReserved_) {
        return;
    }
    look_ = std::make_unique<BenchLook>(*setup_.backend, run_, keepRunning_, rows_, images_);
    records_.folder = HistoryFolder();
    records_.journal = JournalSwitchedOn(setup_.settingsFile) ? &journal_ : nullptr;
    records_.access.stopRequested = [this] { return !keepRunning_.IsRaised(); };
    passes_ = std::make_unique<BenchPasses>(*setup_.backend, run_, rows_, records_);
    look_->UseFolder(FromWx(folder_->GetValue()));
    keepRunning_.Raise();
    closeSignals_.emplace();
    tick_.Start(kBenchTickMs);
    try {
        const CloseSignalsBlocked notForTheBench;
        thread_ = std::thread([this] { BenchLoop(); });
    } catch (const std::system_error& error) {
        keepRunning_.Clear();
        events_->Add(error.what());
    }
}

void BenchWindow::StopBench()
{
    keepRunning_.Clear();
    if (passes_) {
        passes_->Stop();  // every pass after its chunk in flight
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    tick_.Stop();
    closeSignals_.reset();
}

void BenchWindow::BenchLoop()
{
    while (keepRunning_.IsRaised()) {
        look_->Look(static_cast<BenchLook::Passes>(passesNow_.load()));
        PauseWorker(run_, kCyclePause);
    }
}

void BenchWindow::Woken()
{
    newsWaiting_ = true;
    if (std::chrono::steady_clock::now() - lastDrawn_ >= std::chrono::milliseconds(kBenchTickMs)) {
        Draw();
    }
}

void BenchWindow::OnTick(wxTimerEvent&)
{
    if (TakeCloseSignal()) {
        // The end of a session waits for no question nobody answers.
        boxes_.CancelAll();
        Close(true);
        return;
    }
    if (newsWaiting_) {
        Draw();
    } else {
        FollowPasses();  // the passes' end may come after the rows' last change
    }
}

void BenchWindow::Draw()
{
    newsWaiting_ = false;
    lastDrawn_ = std::chrono::steady_clock::now();
    const BenchNews news = rows_.Take();
    std::vector<BenchRowTexts> texts;
    for (const BenchTester& tester : news.rows) {
        texts.push_back(RowTexts(tester, WindowTranslation));
    }
    const bool sameRows = texts.size() == drawn_.size() &&
                          std::equal(texts.begin(), texts.end(), drawn_.begin(),
                                     [](const BenchRowTexts& a, const BenchRowTexts& b) { return a.key == b.key; });
    if (!sameRows) {
        const int selected = list_->GetSelectedRow();
        const std::string selectedKey =
            selected != wxNOT_FOUND && static_cast<std::size_t>(selected) < drawn_.size() ? drawn_[selected].key : "";
        list_->DeleteAllItems();
        for (const BenchRowTexts& row : texts) {
            wxVector<wxVariant> values;
            values.push_back(ToWx(row.serial));
            values.push_back(ToWx(row.hwRevision));
            values.push_back(ToWx(row.port));
            values.push_back(ToWx(row.state));
            values.push_back(ToWx(row.due));
            values.push_back(static_cast<long>(row.percent));
            values.push_back(ToWx(row.last));
            list_->AppendItem(values);
            if (row.key == selectedKey) {
                Choose(list_->GetItemCount() - 1);
            }
        }
        if (list_->GetSelectedRow() == wxNOT_FOUND && !texts.empty()) {
            Choose(0);
        }
    } else {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const BenchRowTexts& row = texts[i];
            const BenchRowTexts& was = drawn_[i];
            const auto line = static_cast<unsigned>(i);
            const std::pair<const std::string*, const std::string*> cells[] = {
                {&row.serial, &was.serial}, {&row.hwRevision, &was.hwRevision}, {&row.port, &was.port},
                {&row.state, &was.state},   {&row.due, &was.due}};
            for (unsigned c = 0; c < std::size(cells); ++c) {
                if (*cells[c].first != *cells[c].second) {
                    list_->SetTextValue(ToWx(*cells[c].first), line, c);
                }
            }
            if (row.percent != was.percent) {
                list_->SetValue(static_cast<long>(row.percent), line, ProgressColumn);
            }
            if (row.last != was.last) {
                list_->SetTextValue(ToWx(row.last), line, LastColumn);
            }
        }
    }
    drawn_ = std::move(texts);
    for (const BenchEvent& event : news.events) {
        const std::string text = EventText(event);
        if (!text.empty()) {  // a pass that stopped or had nothing to send says nothing
            events_->Add(event.tester + ": " + text);
        }
    }
    ReapPanels();
    FollowPasses();
}

void BenchWindow::FollowPasses()
{
    if (!passes_) {
        return;
    }
    passes_->Reap();
    const bool updating = passes_->UpdatingAll();
    // Unticked, "Automatisch" still has passes that go on to their end.
    const bool automatic = passes_->AutomaticOn() || passes_->AutomaticEnding();
    updateAll_->Enable(!updating && !automatic);
    automaticBox_->Enable(!updating && !passes_->AutomaticEnding());
    const BenchLook::Passes now = updating    ? BenchLook::Passes::UpdateAll
                                  : automatic ? BenchLook::Passes::Automatic
                                              : BenchLook::Passes::None;
    passesNow_.store(static_cast<int>(now));
}

void BenchWindow::Choose(int row)
{
    // Selected and the keyboard's cursor: Enter opens this row.
    list_->SelectRow(row);
    list_->SetCurrentItem(list_->RowToItem(row));
}

void BenchWindow::OnFolder(wxCommandEvent&)
{
    const std::string folder = FromWx(folder_->GetValue());
    if (!setup_.settingsFile.empty()) {
        WriteSetting(setup_.settingsFile, kPathsSection, kFirmwareFolderKey, folder);
    }
    if (look_) {
        look_->UseFolder(folder);
    }
}

void BenchWindow::OnUpdateAll(wxCommandEvent&)
{
    if (!passes_) {
        return;
    }
    // The look stops reading testers before the lanes open them.
    passesNow_.store(static_cast<int>(BenchLook::Passes::UpdateAll));
    if (!passes_->UpdateAll(FromWx(folder_->GetValue())) && !passes_->Refusal().empty()) {
        events_->Add(FromWx(ShownMessage(passes_->Refusal())));
    }
    FollowPasses();
}

void BenchWindow::OnAutomatic(wxCommandEvent&)
{
    if (!passes_) {
        automaticBox_->SetValue(false);
        return;
    }
    if (!automaticBox_->GetValue()) {
        passes_->Automatic(false, "");
        FollowPasses();
        return;
    }
    // A close meanwhile has stopped the bench: nothing starts after it.
    if (!setup_.askYesNo(*this, Tr(kAutomaticQuestion)) || !keepRunning_.IsRaised() ||
        !passes_->Automatic(true, FromWx(folder_->GetValue()))) {
        automaticBox_->SetValue(false);
        if (!passes_->Refusal().empty()) {
            events_->Add(FromWx(ShownMessage(passes_->Refusal())));
        }
    }
    FollowPasses();
}

void BenchWindow::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        Close();
        return;
    }
    // Enter on the rows opens the chosen one, whether or not the list has a
    // cursor of its own yet; elsewhere it is the focused control's.
    const wxWindow* focus = FindFocus();
    const bool onRows = focus != nullptr && (focus == list_ || focus->GetParent() == list_);
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && onRows) {
        const int row = list_->GetSelectedRow();
        if (row != wxNOT_FOUND && static_cast<std::size_t>(row) < drawn_.size()) {
            OpenPanel(drawn_[row].key);
        }
        return;
    }
    event.Skip();
}

void BenchWindow::OnRowActivated(wxDataViewEvent& event)
{
    const int row = list_->ItemToRow(event.GetItem());
    if (row != wxNOT_FOUND && static_cast<std::size_t>(row) < drawn_.size()) {
        OpenPanel(drawn_[row].key);
    }
}

void BenchWindow::OpenPanel(const std::string& key)
{
    const std::optional<BenchTester> tester = rows_.Row(key);
    if (!tester || !tester->Free()) {
        return;  // its row says who has it
    }
    // The panel follows its tester by its port, as the bench does.
    std::string selector = tester->port ? "@" + *tester->port : tester->node;
    std::string program = setup_.panelProgram;
    std::string option = "--tester";
    char* argv[] = {program.data(), option.data(), selector.data(), nullptr};
    pid_t pid = 0;
    if (const int failed = SpawnProgram(pid, program.c_str(), argv); failed != 0) {
        events_->Add(TesterName(*tester) + ": " +
                     FillIn(Tr("Fenster nicht gestartet: {1}"), {program + ": " + std::strerror(failed)}));
        return;
    }
    panels_.push_back(pid);
    events_->Add(TesterName(*tester) + ": " + Tr("Fenster ge\xC3\xB6" "ffnet"));
}

void BenchWindow::ReapPanels()
{
    for (auto panel = panels_.begin(); panel != panels_.end();) {
        int status = 0;
        panel = waitpid(*panel, &status, WNOHANG) == 0 ? panel + 1 : panels_.erase(panel);
    }
}

bool BenchWindow::PassesSending() const
{
    for (const BenchTester& row : rows_.Rows()) {
        if (row.facts.state == ArrivalState::Serving) {
            return true;
        }
    }
    return false;
}

void BenchWindow::OnClose(wxCloseEvent& event)
{
    // While a pass sends, the close box and Escape ask first; a close signal
    // (a forced close) stops the passes after their block without a question.
    if (event.CanVeto() && PassesSending() && !setup_.askYesNo(*this, Tr(kStopQuestion))) {
        event.Veto();
        return;
    }
    StopBench();
    if (IsModal()) {  // a close signal and the close box may both have come
        EndModal(wxID_CANCEL);
    }
}

} // namespace tolvane::wx
