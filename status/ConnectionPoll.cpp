#include "status/ConnectionPoll.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/DisplayFormat.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/TesterSession.h"
#include "status/IdentityReplies.h"
#include "status/PermissionHint.h"

namespace tolvane {

namespace {

// Valid only after a successful exchange, until the next command.
ReplyBytes CurrentReply(const TesterSession& session) { return session.ReplyFrame(); }

// The entry of a list that its current selection names. The lists always have
// an entry selected; should the window answer with none (-1) or one past the
// list, nothing is shown rather than another module's version.
template <std::size_t N>
std::string_view SelectedText(const std::array<std::string, N>& texts, int selection)
{
    if (selection < 0 || static_cast<std::size_t>(selection) >= N) {
        return kUnknownText;
    }
    return texts[static_cast<std::size_t>(selection)];
}

// The test is on the optional and not on its value: an entry that holds 0 is formatted as a
// version, and only an empty one becomes kUnknownText.
template <std::size_t N>
void ShowVersions(const std::array<std::optional<std::uint32_t>, N>& versions, std::array<std::string, N>& texts)
{
    for (std::size_t i = 0; i < N; ++i) {
        texts[i] = versions[i] ? FormatVersion(*versions[i]) : std::string(kUnknownText);
    }
}

// Writes every module word, so an entry the tester did not report replaces an earlier poll's value
// with 0.
void StoreModuleWords(VersionSet& device, const ModuleVersions& versions)
{
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        device.Module(i) = versions[i].value_or(0);
    }
}

// Each step tells its text and shows it, so the identity fills in as the
// answers come; a failed query leaves "Unbekannt" and the next runs.
void RefreshIdentity(TesterSession& session, JobSink& sink)
{
    IdentityTexts& texts = session.Identity;

    QueryHwRevision(session, texts.hwRevision);
    sink.ShowField(TesterField::HwRevision, texts.hwRevision);
    sink.ShowChanges();

    QuerySerialNumber(session, texts.serial);
    sink.ShowField(TesterField::Serial, texts.serial);
    sink.ShowChanges();

    // Before the two lists: their reply layouts follow the bootloader word.
    QueryBootloaderVersion(session, texts.bootloader);
    sink.ShowField(TesterField::BootloaderVersion, texts.bootloader);
    sink.ShowChanges();

    QueryModuleVersions(session, texts.modules);
    sink.ShowField(TesterField::ModuleVersion, SelectedText(texts.modules, sink.ShownModule()));
    sink.ShowChanges();

    QueryFlashVersions(session, texts.flash);
    sink.ShowField(TesterField::FlashVersion, SelectedText(texts.flash, sink.ShownFlashModule()));
    sink.TesterVersionsRead(session.DeviceVersions);
    sink.ShowChanges();
}

// "Nicht verbunden" and its dots, built in place: the poll writes it every
// cycle while no tester is attached.
class NotConnectedText {
public:
    explicit NotConnectedText(unsigned dots)
    {
        const std::string_view base = kNotConnectedText;
        base.copy(text_.data(), base.size());
        length_ = base.size() + std::min<std::size_t>(dots, kMaxDotCount);
        std::fill(text_.begin() + static_cast<std::ptrdiff_t>(base.size()),
                  text_.begin() + static_cast<std::ptrdiff_t>(length_), '.');
    }
    std::string_view View() const { return {text_.data(), length_}; }

private:
    std::array<char, std::char_traits<char>::length(kNotConnectedText) + kMaxDotCount> text_{};
    std::size_t length_ = 0;
};

} // namespace

bool QueryHwRevision(TesterSession& session, std::string& text)
{
    if (!SendCommand(session, command::ReadHwRevision, nullptr, 0)) {
        text = kUnknownText;
        return false;
    }
    const std::uint8_t revision = DecodeHwRevision(CurrentReply(session));
    session.HwRevision.Store(revision);
    // The byte is promoted to int here, so revision 4 becomes the text "4" and not a character
    // with code 4.
    text = std::to_string(revision);
    return true;
}

bool QuerySerialNumber(TesterSession& session, std::string& text)
{
    if (!SendBareCommand(session, command::ReadSerialNumber)) {
        text = kUnknownText;
        return false;
    }
    text = std::to_string(DecodeSerialNumber(CurrentReply(session)));
    return true;
}

bool QueryBootloaderVersion(TesterSession& session, std::string& text)
{
    std::uint32_t& word = session.DeviceVersions.Bootloader();
    // The word is a reference into the session. If the exchange fails it stays 0, which lies below
    // both layout thresholds, so the list queries that follow use the uncounted layouts.
    word = 0;
    if (!SendBareCommand(session, command::ReadBootloaderVersion)) {
        text = kUnknownText;
        return false;
    }
    word = DecodeBootloaderVersion(CurrentReply(session));
    text = FormatVersion(word);
    return true;
}

bool QueryModuleVersions(TesterSession& session, std::array<std::string, kProgramModuleCount>& texts)
{
    VersionSet& device = session.DeviceVersions;
    const std::uint32_t bootloader = device.Bootloader();
    // Storing an empty reply first clears all words and texts, so a failed first exchange leaves
    // nothing from an earlier reading.
    FirstModuleReply reply;
    StoreModuleWords(device, reply.versions);
    ShowVersions(reply.versions, texts);

    if (!SendBareCommand(session, command::ReadModuleVersions)) {
        return false;
    }
    reply = DecodeModuleVersions(CurrentReply(session), bootloader);
    StoreModuleWords(device, reply.versions);
    ShowVersions(reply.versions, texts);
    // Zero for the old layout and for counts up to 8, where a second exchange has nothing to
    // fetch. A count of 11 brings 8 words in the first reply and leaves 3 for the second.
    if (reply.moreModules == 0) {
        return true;
    }

    if (!SendBareCommand(session, command::ReadMoreModuleVersions)) {
        return false;  // the first group stays, the rest "Unbekannt"
    }
    // Fills entries from 8 on in the same array, so storing it again keeps the first group.
    DecodeMoreModuleVersions(CurrentReply(session), reply.moreModules, reply.versions);
    StoreModuleWords(device, reply.versions);
    ShowVersions(reply.versions, texts);
    return true;
}

bool QueryFlashVersions(TesterSession& session, std::array<std::string, kFlashModuleCount>& texts)
{
    VersionSet& device = session.DeviceVersions;
    const std::uint32_t bootloader = device.Bootloader();
    FlashVersions versions{};
    // Captures by reference: the first call clears words and texts while versions is still empty,
    // the second publishes what was decoded into it.
    auto store = [&] {
        for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
            device.Flash(j) = versions[j].value_or(0);
        }
        ShowVersions(versions, texts);
    };
    store();

    if (!SendBareCommand(session, command::ReadFlashVersions)) {
        return false;
    }
    versions = DecodeFlashVersions(CurrentReply(session), bootloader);
    store();
    return true;
}

PollResult PollConnection(TesterSession& session, JobSink& sink)
{
    CHidDevice& device = session.Device();
    if (device.FindDevice()) {
        sink.ShowField(TesterField::Status, kConnectedText);
        if (!session.Connected.IsRaised()) {
            // First find: refresh whatever RefreshRequest says, and leave it.
            session.Connected.Raise();
            EnableTesterButtons(session, sink);
        } else if (session.RefreshRequest.IsRaised()) {
            session.RefreshRequest.Clear();
        } else {
            return PollResult::Connected;
        }
        RefreshIdentity(session, sink);
        return PollResult::Connected;
    }

    unsigned dots = session.DotCount.Load() + 1;
    if (dots > kMaxDotCount) {
        dots = 0;
    }
    session.DotCount.Store(dots);
    sink.ShowField(TesterField::Status, NotConnectedText(dots).View());
    if (session.Connected.IsRaised()) {
        ResetIdentity(session, sink);
        session.Connected.Clear();
    }
    HintAtMissingPermission(sink, device);
    if (device.PermissionDenied()) {
        return PollResult::PermissionDenied;
    }
    return device.HeldBy() ? PollResult::HeldElsewhere : PollResult::Absent;
}

void EnableTesterButtons(TesterSession& session, JobSink& sink)
{
    sink.TesterCame();
    session.LogButtonsLive.Raise();
    sink.SetButtonLive(JobButton::Update, true);
    sink.ShowChanges();
}

void ResetIdentity(TesterSession& session, JobSink& sink)
{
    sink.TesterLeft();
    session.LogButtonsLive.Clear();
    constexpr FieldText kUnknownIdentity[] = {
        {TesterField::Serial, kUnknownText},       {TesterField::BootloaderVersion, kUnknownText},
        {TesterField::ModuleVersion, kUnknownText}, {TesterField::FlashVersion, kUnknownText},
        {TesterField::HwRevision, kUnknownText},
    };
    sink.ShowFields(kUnknownIdentity);
    session.Identity = IdentityTexts{};
    session.HwRevision.Clear();
    sink.SetButtonLive(JobButton::ReadLog, false);
    sink.SetButtonLive(JobButton::Report, false);
    sink.SetButtonLive(JobButton::Update, false);
    sink.ShowChanges();
}

} // namespace tolvane
