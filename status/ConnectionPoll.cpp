/*
 * Each poll looks for the tester and turns the outcome into a status line, a PollResult and, when
 * due, a new reading of the tester's identity. A reading runs the queries one after another; each
 * sends a command, decodes the session's reply frame before the next command replaces it, and
 * stores its result in the session and in a text. The bootloader query has to come before the
 * module and flash queries, which choose their reply layout by the word it stores. The Connected
 * flag carries the last poll's outcome over, so first-connect and loss actions run once per
 * change.
 */
#include "status/ConnectionPoll.h"

#include <cstddef>
#include <string>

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
std::string SelectedText(const std::array<std::string, N>& texts, int selection)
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

// Each step writes its text and raises PanelUpdateRequest, so the panel fills
// in as the answers come; a failed query leaves "Unbekannt" and the next runs.
void RefreshIdentity(TesterSession& session, CPanelData& dlg)
{
    IdentityTexts& texts = session.Identity;

    QueryHwRevision(session, texts.hwRevision);
    dlg.SetText(&PanelValues::m_HwText, texts.hwRevision);
    dlg.RequestPanelUpdate();

    QuerySerialNumber(session, texts.serial);
    dlg.SetText(&PanelValues::m_SerialText, texts.serial);
    dlg.RequestPanelUpdate();

    // Before the two lists: their reply layouts follow the bootloader word.
    QueryBootloaderVersion(session, texts.bootloader);
    dlg.SetText(&PanelValues::m_BootloaderVersionText, texts.bootloader);
    dlg.RequestPanelUpdate();

    QueryModuleVersions(session, texts.modules);
    // The session keeps the texts of the whole list, while the panel gets only the entry selected
    // at this moment.
    dlg.SetText(&PanelValues::m_ModuleVersionText, SelectedText(texts.modules, dlg.ModuleSelection()));
    dlg.RequestPanelUpdate();

    QueryFlashVersions(session, texts.flash);
    dlg.SetText(&PanelValues::m_FlashVersionText, SelectedText(texts.flash, dlg.FlashSelection()));
    dlg.RequestPanelUpdate();
}

// Zero dots give the plain text, three give "Nicht verbunden...".
std::string NotConnectedText(unsigned dots) { return std::string(kNotConnectedText) + std::string(dots, '.'); }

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

PollResult PollConnection(TesterSession& session, CPanelData& dlg)
{
    CHidDevice& device = session.Device();
    if (device.FindDevice()) {
        dlg.SetText(&PanelValues::m_StatusText, kConnectedText);
        // Connected still holds the previous poll's outcome here, which is how a first find is
        // told from a tester that was there before.
        if (!session.Connected.IsRaised()) {
            // First find: refresh whatever RefreshRequest says, and leave it.
            session.Connected.Raise();
            EnableTesterButtons(session, dlg);
        } else if (session.RefreshRequest.IsRaised()) {
            // Cleared before the queries run, so a request raised during them is served by the
            // next poll instead of being lost.
            session.RefreshRequest.Clear();
        } else {
            return PollResult::Connected;
        }
        RefreshIdentity(session, dlg);
        return PollResult::Connected;
    }

    // At 10 dots the next count is 11, which exceeds kMaxDotCount and wraps to 0. Connecting does
    // not reset the count, so it goes on from there after the next loss.
    unsigned dots = session.DotCount.Load() + 1;
    if (dots > kMaxDotCount) {
        dots = 0;
    }
    session.DotCount.Store(dots);
    dlg.SetText(&PanelValues::m_StatusText, NotConnectedText(dots));
    // Runs only in the poll that notices the loss; later polls without a tester change just the
    // status line and dots.
    if (session.Connected.IsRaised()) {
        ResetIdentity(session, dlg);
        session.Connected.Clear();
    }
    HintAtMissingPermission(dlg, device);
    // Asked of the device and not taken from the hint's return value, which is false as soon as
    // the hint has been shown once.
    if (device.PermissionDenied()) {
        return PollResult::PermissionDenied;
    }
    return device.HeldBy() ? PollResult::HeldElsewhere : PollResult::Absent;
}

void EnableTesterButtons(TesterSession& session, CPanelData& dlg)
{
    session.LogButtonsLive.Raise();
    dlg.EnableButton(PanelButton::Update, true);
    dlg.RequestPanelUpdate();
}

void ResetIdentity(TesterSession& session, CPanelData& dlg)
{
    // Lowered before the buttons are disabled: while it is raised, the timer drives the log
    // buttons and could enable them again.
    session.LogButtonsLive.Clear();
    dlg.SetTexts([](PanelValues& v) {
        v.m_SerialText = kUnknownText;
        v.m_BootloaderVersionText = kUnknownText;
        v.m_ModuleVersionText = kUnknownText;
        v.m_FlashVersionText = kUnknownText;
        v.m_HwText = kUnknownText;
    });
    session.Identity = IdentityTexts{};
    session.HwRevision.Clear();
    dlg.EnableButton(PanelButton::ReadLog, false);
    dlg.EnableButton(PanelButton::Report, false);
    dlg.EnableButton(PanelButton::Update, false);
    dlg.RequestPanelUpdate();
}

} // namespace tolvane
