#pragma once
// A job sink that shows nothing and answers every question with no: for the
// tests of runs whose front end is not what they look at.
//
// The thread that runs the jobs.

#include <span>
#include <string>
#include <string_view>

#include "common/JobSink.h"

namespace tolvane::testing {

class QuietSink : public JobSink {
public:
    explicit QuietSink(RunContext& run) : JobSink(run) {}

    void ShowField(TesterField, std::string_view) override {}
    void ShowFields(std::span<const FieldText>) override {}
    void PhaseBegan(const PhaseStart&) override {}
    void PhaseMoved(ProgressRow, unsigned) override {}
    void PhaseEnded(ProgressRow, PhaseEnd) override {}
    void ClearUpdateProgress() override {}
    void ClearLogProgress() override {}
    void ShowChanges() override {}
    int ShownModule() override { return 0; }
    int ShownFlashModule() override { return 0; }
    void ShowFlashModule(int) override {}
    void SetButtonLive(JobButton, bool) override {}
    void Notice(const std::string&, const std::string&) override {}
    bool AskToConfirm(const std::string&, const std::string&) override { return false; }
    void ShowFile(const std::string&) override {}
};

} // namespace tolvane::testing
