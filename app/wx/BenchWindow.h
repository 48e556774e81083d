#pragma once
// The bench window (tolvane --bench): a row per attached tester in USB port
// order (serial, hardware revision, port, state, modules due, the progress of
// the pass in flight, the last result), the firmware folder above them
// (the panel's setting), "Alle aktualisieren" and "Automatisch", and the
// bench's event list below, each line naming its tester. A row opens its
// tester's own panel (tolvane --tester @PORT, a child started without a shell)
// by double-click or Enter; while a panel (or any other program) holds a
// tester, its row says so and the bench leaves that tester alone.
//
// The rows' model, the look at the bus and the passes run on the bench's own
// thread (app/BenchLook.h, app/BenchRows.h); the window draws the rows when the
// model wakes it, at most once per tick of kBenchTickMs, never polling them.
//
// Window thread only.

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "app/BenchLook.h"
#include "app/BenchPasses.h"
#include "app/BenchRows.h"
#include "app/CloseSignals.h"
#include "app/wx/ModalBoxes.h"
#include "common/ImageSlot.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "history/HistoryJournal.h"
#include "service/TesterLane.h"

class wxCheckBox;
class wxDataViewListCtrl;
class wxDataViewEvent;
class wxTextCtrl;

namespace tolvane {
class HidBackend;
}

namespace tolvane::wx {

class EventList;

// The window's tick: close signals are taken, and rows changed since the
// last drawing are drawn, no faster than this.
inline constexpr int kBenchTickMs = 100;

struct BenchSetup {
    HidBackend* backend = nullptr;       // required; outlives the window
    std::filesystem::path settingsFile;  // empty: no settings are read or written
    // The window program that opens a row's panel (with --tester @PORT).
    std::string panelProgram;
    // Asks a yes/no question (text); default: a modal question, closed as a
    // no by a close signal.
    std::function<bool(wxWindow& owner, const std::string& text)> askYesNo;
};

class BenchWindow : public wxDialog {
public:
    // run: the bench's pauses, limits and folders, kept alive by the caller.
    BenchWindow(wxWindow* parent, RunContext& run, BenchSetup setup);
    ~BenchWindow() override;

    // Shows the window until it is closed; the bench's thread has ended when it returns.
    void RunModal();

    // For tests and pictures: the model, the rows as drawn, the event list.
    BenchRows& Model() { return rows_; }
    std::vector<BenchRowTexts> Drawn() const { return drawn_; }
    const EventList& Events() const { return *events_; }
    // The row of key as the technician would open it (double-click, Enter).
    void OpenPanel(const std::string& key);

    // The control ids.
    enum Id { FolderId = wxID_HIGHEST + 1, UpdateAllId, AutomaticId, RowsId, EventsId };

private:
    void Build();
    void StartBench();
    void StopBench();
    void BenchLoop();
    void Woken();
    void Draw();
    void Choose(int row);
    void OnTick(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnFolder(wxCommandEvent& event);
    void OnUpdateAll(wxCommandEvent& event);
    void OnAutomatic(wxCommandEvent& event);
    void OnRowActivated(wxDataViewEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void ReapPanels();
    // A pass of the bench is under way on some row.
    bool PassesSending() const;
    // The buttons and the look as the passes stand.
    void FollowPasses();

    RunContext& run_;
    BenchSetup setup_;
    BenchRows rows_;
    SharedByte keepRunning_;  // the bench's thread and its passes run while raised
    // What the passes do, for the look (BenchLook::Passes; the window sets it).
    std::atomic<int> passesNow_{0};
    HistoryJournal journal_{SendToSystemJournal};  // the passes' records' copy
    LaneRecords records_;
    std::unique_ptr<BenchPasses> passes_;
    FirmwareImages images_;
    bool imagesReserved_ = false;
    std::unique_ptr<BenchLook> look_;
    std::thread thread_;
    std::optional<CloseSignals> closeSignals_;
    ModalBoxes boxes_;  // the questions while they are open
    wxTimer tick_;
    bool newsWaiting_ = false;  // the model woke the window; drawn at the next chance
    std::chrono::steady_clock::time_point lastDrawn_{};
    std::vector<BenchRowTexts> drawn_;
    std::vector<pid_t> panels_;  // panels opened from rows, until they end
    wxTextCtrl* folder_ = nullptr;
    wxCheckBox* automaticBox_ = nullptr;
    wxWindow* updateAll_ = nullptr;
    wxDataViewListCtrl* list_ = nullptr;
    EventList* events_ = nullptr;
};

} // namespace tolvane::wx
