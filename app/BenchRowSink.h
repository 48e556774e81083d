#pragma once
// The job sink of one bench row: what a job on that row's tester tells (the
// bench's look reading its identity, a pass, each reading the tester's
// identity and versions as a poll does) goes into the bench's model
// (BenchRows.h): its identity and versions, the transfer in flight and its
// percent, its absence during a restart, and the event list's lines (each
// module sent with its versions, the pass's result, each notice). The row's model wakes the window; the sink
// never touches it. The sink answers the questions a pass may ask without a
// technician at this row: the shown modules are the first ones, and an old
// tester's "Achtung" box is answered by its power cycle (the pass waits for
// the tester to leave and come back; the row and the event list say so). While its
// tester restarts the row says so.
//
// The thread that runs the row's jobs (one at a time).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/BenchRows.h"
#include "common/JobSink.h"
#include "firmware/UpdateOutcome.h"

namespace tolvane {

class BenchRowSink : public JobSink {
public:
    // run: kept alive by the caller for as long as the sink. key: the row's.
    // scansFor: the hardware revision a folder scan reported here is for,
    // until the sink has been shown its tester's (a scan is for the tester
    // the job has just read).
    BenchRowSink(RunContext& run, BenchRows& rows, std::string key, std::uint8_t scansFor = 0)
        : JobSink(run), rows_(rows), key_(std::move(key)), scansFor_(scansFor)
    {
    }

    void ShowField(TesterField field, std::string_view text) override;
    void ShowFields(std::span<const FieldText> texts) override;
    void PhaseBegan(const PhaseStart& phase) override;
    void PhaseMoved(ProgressRow row, unsigned percent) override;
    void PhaseEnded(ProgressRow row, PhaseEnd end) override;
    void ClearUpdateProgress() override {}
    void ClearLogProgress() override {}
    void ShowChanges() override {}
    // The tester's identity as the poll just read it, with its versions.
    void TesterVersionsRead(const VersionSet& tester) override;
    void FolderVersionsRead(const VersionSet& folder) override;
    int ShownModule() override { return 0; }
    int ShownFlashModule() override { return 0; }
    void ShowFlashModule(int) override {}
    void SetButtonLive(JobButton, bool) override {}
    void Notice(const std::string& text, const std::string& caption) override;
    bool AskToConfirm(const std::string& text, const std::string& caption) override;
    void TesterWaitIs(const TesterWait& wait) override;
    void ShowFile(const std::string&) override {}

    // The pass has ended: a line for each module it sent, with its versions
    // before and after as the polls read them ("flash.fls gesendet: 1.00 →
    // 1.20"), then its result, as the panel's event list says them.
    void PassEnded(const UpdateOutcome& outcome);

    // The status line's last text (the connection's, as the last poll left it).
    const std::string& StatusText() const { return status_; }

private:
    BenchRows& rows_;
    const std::string key_;
    const std::uint8_t scansFor_;
    std::string status_;
    std::string serial_;      // as the last identity refresh showed them
    std::string hwRevision_;
    std::string transfer_;  // the phase in flight ("flash.bmw")
    std::optional<VersionSet> versions_;        // the tester's, as the last poll read them
    std::map<std::size_t, std::uint32_t> before_;  // by image slot: its version when its transfer began
    TesterWaitStep told_ = TesterWaitStep::Over;  // the power cycle's step the event list has
};

} // namespace tolvane
