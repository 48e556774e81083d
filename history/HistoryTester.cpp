/*
 * Takes two snapshots of a tester session, one on each side of a job, so that a record can compare
 * them. The session's words supply the revision and versions, while the panel texts decide whether
 * each counts as read; the serial is parsed from its text alone. BeginHistoryRun comes before the
 * job and EndHistoryRun after it, on the same run object.
 */
#include "history/HistoryTester.h"

#include <charconv>
#include <ctime>
#include <system_error>
#include <string>

#include "common/DisplayFormat.h"

namespace tolvane {

namespace {

bool Shown(const std::string& text) { return text != kUnknownText; }

std::optional<std::uint32_t> WordIfShown(std::uint32_t word, const std::string& text)
{
    return Shown(text) ? std::optional<std::uint32_t>(word) : std::nullopt;
}

// The serial as the panel shows it ("%d" of the signed word).
std::optional<std::int32_t> SerialIfShown(const std::string& text)
{
    // The whole text must be one number that fits the type: "1234" gives 1234, while "Unbekannt",
    // an empty text, "12a" and 2147483648 all give nothing.
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end ? std::optional<std::int32_t>(value) : std::nullopt;
}

} // namespace

HistoryTester TesterAsRead(const TesterSession& session)
{
    const IdentityTexts& texts = session.Identity;
    const VersionSet& device = session.DeviceVersions;
    HistoryTester tester;
    tester.serial = SerialIfShown(texts.serial);
    tester.hwRevision = WordIfShown(session.HwRevision.Load(), texts.hwRevision);
    tester.versions.bootloader = WordIfShown(device.Bootloader(), texts.bootloader);
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        tester.versions.modules[i] = WordIfShown(device.Module(i), texts.modules[i]);
    }
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        tester.versions.flash[j] = WordIfShown(device.Flash(j), texts.flash[j]);
    }
    return tester;
}

HistoryJobRun BeginHistoryRun(const TesterSession& session, HistoryProgram program)
{
    HistoryJobRun run;
    run.program = program;
    run.before = TesterAsRead(session);
    return run;
}

void EndHistoryRun(const TesterSession& session, HistoryJobRun& run)
{
    run.after = TesterAsRead(session);
    run.time = HistoryTime(std::time(nullptr));
    // With an error code the call does not throw; on failure the folder is left empty.
    std::error_code error;
    run.workingFolder = std::filesystem::current_path(error);
}

} // namespace tolvane
