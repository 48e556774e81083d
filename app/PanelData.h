#pragma once
// The window's model of what it shows: the member data of the main dialog,
// written by the jobs through the job sink (common/JobSink.h) and by the
// technician through the controls. The wx dialog CTolvaneDlg derives from
// wxDialog and from CPanelData and does the window operations; tests use a
// fake that records them.
//
// Threads:
// - Worker: the sink's calls (the progress events into each row's text and
//   bar), SetText/SetTexts, Check, FirmwareFolder,
//   LogPath, and the window operations below (each carried to the window
//   thread; the worker waits).
// - Window thread: Snapshot (the members into the controls) and
//   StoreFromControls (the controls into the members), and the handlers of
//   the panel; Progress and ShownPhase (any thread).
// valuesMutex_ makes each worker write and each transfer atomic; the order of
// events stays: the worker writes, then asks for a panel update
// (ShowChanges, RequestPanelUpdate); the window takes the request
// (TakePanelUpdateRequest), then its snapshot.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/JobSink.h"
#include "common/RunContext.h"
#include "common/SharedByte.h"
#include "common/Translatable.h"
#include "firmware/UpdateOutcome.h"
#include "service/CycleInputs.h"

namespace tolvane {

// The member data of the dialog, in order of declaration.
struct PanelValues {
    std::string m_LogPath;
    std::string m_FirmwareFolder;
    int m_AutoMode = 0;
    std::string m_FlashVersionText;
    std::string m_SerialText;
    std::string m_BootloaderVersionText;
    std::string m_BootloaderFileText;
    std::string m_FlashFileText;
    std::string m_StatusText;
    std::string m_BootloaderProgressText;
    std::string m_FlashProgressText;
    std::string m_LogProgressText;
    int m_UpdateBootloader = 0;
    int m_UpdateFlash = 0;
    std::string m_ModuleVersionText;
    std::string m_ModuleFileText;
    std::string m_ProgramProgressText;
    int m_UpdatePrograms = 0;
    int m_BootloaderNs = 0;
    std::string m_HwText;
};

using PanelText = std::string PanelValues::*;
using PanelCheck = int PanelValues::*;

// The member that shows a sink's field or progress row.
PanelText MemberOf(TesterField field);
PanelText MemberOf(ProgressRow row);

// What the row of a failed pass's phase says once the pass is over.
inline constexpr const char* kRowFailedText = N_("Fehler");

// The failed pass whose mark a row shows.
struct RowFailure {
    ProgressRow row = ProgressRow::Bootloader;
    UpdateOutcome pass;
};

class CPanelData : public JobSink, public CycleInputs {
public:
    explicit CPanelData(RunContext& run) : JobSink(run) {}

    // --- what the cycle's jobs read before each job (any thread) ---
    UpdateRequest UpdateChoices() const override;
    std::string FirmwareFolder() const override;
    std::string LogPath() const override;

    // --- the job sink: the texts into the members, the rest to the window
    // operations below ---
    void ShowField(TesterField field, std::string_view text) final;
    void ShowFields(std::span<const FieldText> texts) final;
    void PhaseBegan(const PhaseStart& phase) final;
    void PhaseMoved(ProgressRow row, unsigned percent) final;
    void PhaseEnded(ProgressRow row, PhaseEnd end) final;
    // The pass is over: the update's rows keep what it did (see KeepPassOutcome).
    void ClearUpdateProgress() override;
    void ClearLogProgress() final;
    void TesterCame() final;
    void TesterLeft() final;
    // While a pass waits for its tester's return (a restart, a power cycle)
    // the identity keeps what it showed: a field told "Unbekannt" meanwhile
    // (the tester has left) shows so only if the wait ends with that field
    // still unread. A front end that shows the wait calls this first.
    void TesterWaitIs(const TesterWait& wait) override;
    // Whether such a wait is under way (any thread).
    bool WaitingForTester() const;
    void ShowChanges() final { RequestPanelUpdate(); }
    int ShownModule() final { return ModuleSelection(); }
    int ShownFlashModule() final { return FlashSelection(); }
    void ShowFlashModule(int index) final { SelectFlash(index); }
    void SetButtonLive(JobButton button, bool live) final { EnableButton(button, live); }
    void Notice(const std::string& text, const std::string& caption) final { ShowMessage(text, caption); }
    void ShowFile(const std::string& path) final { OpenInViewer(path); }
    void ShowFolderSignatures(const FolderSignatureNote& note) final;

    // --- progress (any thread) ---
    // The row's bar: whole percent, above 100 shown full; 0 when empty.
    std::uint8_t Progress(ProgressRow row) const { return bars_[static_cast<std::size_t>(row)].Load(); }
    // The phase last begun on the row: for the flash row its module and its
    // place among the pass's modules ("Modul 5/13").
    PhaseStart ShownPhase(ProgressRow row) const;

    // --- what the update's rows keep after a pass (any thread) ---
    // The rows stay as the pass left them ("Fertig", or the percent a failed
    // phase reached) until the next pass begins a phase, or a tester comes
    // or goes after the pass; a log job leaves them. Given the pass's
    // outcome once it is over: a done pass says "Fertig" on every row that
    // sent, a failed one marks the row of its phase (kRowFailedText).
    void KeepPassOutcome(const UpdateOutcome& outcome);
    // The failed pass the rows show marked, and its row; nothing otherwise.
    std::optional<RowFailure> FailedRow() const;
    // Whether the rows show a pass that is over (no phase of another began).
    bool PassRowsKept() const;

    // --- member data (any thread) ---
    void SetText(PanelText member, std::string text);
    // Several members written as one step (for example a whole identity row).
    void SetTexts(const std::function<void(PanelValues&)>& write);
    std::string Text(PanelText member) const;
    int Check(PanelCheck member) const;
    // The folder's signatures as the last scan found them (any thread).
    FolderSignatureNote SignatureNote() const;

    // Window thread: Snapshot gives the members to show in the controls,
    // StoreFromControls stores the controls' state back into every member.
    PanelValues Snapshot() const;
    void StoreFromControls(const PanelValues& values);

    // Worker: the members changed; the window shows them on its next tick.
    void RequestPanelUpdate() { updateRequest_.Raise(); }
    // Window thread: whether an update was asked for since the last call,
    // clearing the request first (one raised meanwhile is served next time).
    bool TakePanelUpdateRequest()
    {
        if (updateRequest_.Load() != 1) {
            return false;
        }
        updateRequest_.Clear();
        return true;
    }
    bool PanelUpdateRequested() const { return updateRequest_.IsRaised(); }

    // Worker: the versions the jobs read, kept for the window.
    void TesterVersionsRead(const VersionSet& tester) final;
    void FolderVersionsRead(const VersionSet& folder) final;
    // Any thread: the versions last read, of the tester and of the folder;
    // nothing until both were read once.
    struct ReadVersions {
        VersionSet tester;
        VersionSet folder;
    };
    std::optional<ReadVersions> VersionsRead() const;

    // Window thread: the entries selected in the two lists, stored whenever
    // they change, so that the worker reads them without asking the window.
    void StoreSelections(int module, int flash);

    // The entry selected in the program-module list and in the flash-module
    // list, as last stored (any thread; no call to the window thread).
    virtual int ModuleSelection() const { return static_cast<int>(moduleSelection_.Load()); }
    virtual int FlashSelection() const { return static_cast<int>(flashSelection_.Load()); }

    // --- window operations, called by the worker ---
    // Each runs on the window thread; the worker waits for it to finish.
    // Selects an entry of the flash-module list (and stores it as selected).
    virtual void SelectFlash(int index) = 0;
    virtual void EnableButton(JobButton button, bool enable) = 0;
    // A modal message box owned by the dialog with one OK button; an empty
    // caption shows the application's name. Returns when it was closed.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // A message that asks the technician to do something and confirm it: true
    // once confirmed. The window's box has only OK, so it always confirms; the
    // command line may find that nobody can answer.
    bool AskToConfirm(const std::string& text, const std::string& caption) override
    {
        ShowMessage(text, caption);
        return true;
    }
    // Opens a file in the desktop's viewer, without waiting for the viewer.
    virtual void OpenInViewer(const std::string& path) = 0;

private:
    static constexpr std::size_t kRowCount = static_cast<std::size_t>(ProgressRow::Log) + 1;

    void EmptyUpdateRows();  // valuesMutex_ held
    // Writes the field's text, or holds it back during a wait (valuesMutex_ held).
    void WriteField(TesterField field, std::string_view text);

    // Guards values_, phases_, the rows kept, the fields held and the versions.
    mutable std::mutex valuesMutex_;
    PanelValues values_;
    ReadVersions versions_;
    bool testerVersionsRead_ = false;
    bool folderVersionsRead_ = false;
    std::array<PhaseStart, kRowCount> phases_{};
    bool passRowsKept_ = false;            // the update's rows show a pass that is over
    std::optional<RowFailure> failedRow_;  // its failure, marked on a row
    bool waitingForTester_ = false;
    // Per field, an "Unbekannt" held back during the wait.
    std::array<bool, static_cast<std::size_t>(TesterField::Status) + 1> heldUnknown_{};
    std::array<SharedByte, kRowCount> bars_{};  // worker stores, window timer loads
    FolderSignatureNote signatureNote_;  // guarded by valuesMutex_ too
    SharedByte updateRequest_;  // worker raises after writing members, window clears
    // The lists' selections (-1: none); the window stores them, and the
    // worker when it selects a flash module itself.
    SharedWord moduleSelection_;
    SharedWord flashSelection_;
};

} // namespace tolvane
