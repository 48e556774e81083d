#include "status/ConnectionPoll.h"

#include <cstddef>
#include <string>

#include "common/DisplayFormat.h"
#include "common/ServiceState.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "status/IdentityReplies.h"
#include "status/PermissionHint.h"

namespace tolvane {

namespace {

IdentityTexts AllUnknown()
{
    IdentityTexts texts;
    texts.hwRevision = kUnknownText;
    texts.serial = kUnknownText;
    texts.bootloader = kUnknownText;
    texts.modules.fill(kUnknownText);
    texts.flash.fill(kUnknownText);
    return texts;
}

// Written by the worker only, like DeviceVersions beside it.
IdentityTexts g_LastIdentityTexts = AllUnknown();

// Valid only after a successful exchange, until the next command.
ReplyBytes CurrentReply() { return ReplyBytes(ReplyFrame, kFrameSize); }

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

template <std::size_t N>
void ShowVersions(const std::array<std::optional<std::uint32_t>, N>& versions, std::array<std::string, N>& texts)
{
    for (std::size_t i = 0; i < N; ++i) {
        texts[i] = versions[i] ? FormatVersion(*versions[i]) : std::string(kUnknownText);
    }
}

void StoreModuleWords(const ModuleVersions& versions)
{
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        ServiceState.DeviceVersions.Module(i) = versions[i].value_or(0);
    }
}

// Each step writes its text and raises PanelUpdateRequest, so the panel fills
// in as the answers come; a failed query leaves "Unbekannt" and the next runs.
void RefreshIdentity(CPanelData& dlg)
{
    SharedState& s = ServiceState;
    IdentityTexts& texts = g_LastIdentityTexts;

    QueryHwRevision(texts.hwRevision);
    dlg.SetText(&PanelValues::m_HwText, texts.hwRevision);
    s.PanelUpdateRequest.Raise();

    QuerySerialNumber(texts.serial);
    dlg.SetText(&PanelValues::m_SerialText, texts.serial);
    s.PanelUpdateRequest.Raise();

    // Before the two lists: their reply layouts follow the bootloader word.
    QueryBootloaderVersion(texts.bootloader);
    dlg.SetText(&PanelValues::m_BootloaderVersionText, texts.bootloader);
    s.PanelUpdateRequest.Raise();

    QueryModuleVersions(texts.modules);
    dlg.SetText(&PanelValues::m_ModuleVersionText, SelectedText(texts.modules, dlg.ModuleSelection()));
    s.PanelUpdateRequest.Raise();

    QueryFlashVersions(texts.flash);
    dlg.SetText(&PanelValues::m_FlashVersionText, SelectedText(texts.flash, dlg.FlashSelection()));
    s.PanelUpdateRequest.Raise();
}

std::string NotConnectedText(unsigned dots) { return std::string(kNotConnectedText) + std::string(dots, '.'); }

} // namespace

bool QueryHwRevision(std::string& text)
{
    if (!SendCommand(command::ReadHwRevision, nullptr, 0)) {
        text = kUnknownText;
        return false;
    }
    const std::uint8_t revision = DecodeHwRevision(CurrentReply());
    ServiceState.HwRevision.Store(revision);
    text = std::to_string(revision);
    return true;
}

bool QuerySerialNumber(std::string& text)
{
    if (!SendBareCommand(command::ReadSerialNumber)) {
        text = kUnknownText;
        return false;
    }
    text = std::to_string(DecodeSerialNumber(CurrentReply()));
    return true;
}

bool QueryBootloaderVersion(std::string& text)
{
    std::uint32_t& word = ServiceState.DeviceVersions.Bootloader();
    word = 0;
    if (!SendBareCommand(command::ReadBootloaderVersion)) {
        text = kUnknownText;
        return false;
    }
    word = DecodeBootloaderVersion(CurrentReply());
    text = FormatVersion(word);
    return true;
}

bool QueryModuleVersions(std::array<std::string, kProgramModuleCount>& texts)
{
    const std::uint32_t bootloader = ServiceState.DeviceVersions.Bootloader();
    FirstModuleReply reply;
    StoreModuleWords(reply.versions);
    ShowVersions(reply.versions, texts);

    if (!SendBareCommand(command::ReadModuleVersions)) {
        return false;
    }
    reply = DecodeModuleVersions(CurrentReply(), bootloader);
    StoreModuleWords(reply.versions);
    ShowVersions(reply.versions, texts);
    if (reply.moreModules == 0) {
        return true;
    }

    if (!SendBareCommand(command::ReadMoreModuleVersions)) {
        return false;  // the first group stays, the rest "Unbekannt"
    }
    DecodeMoreModuleVersions(CurrentReply(), reply.moreModules, reply.versions);
    StoreModuleWords(reply.versions);
    ShowVersions(reply.versions, texts);
    return true;
}

bool QueryFlashVersions(std::array<std::string, kFlashModuleCount>& texts)
{
    const std::uint32_t bootloader = ServiceState.DeviceVersions.Bootloader();
    FlashVersions versions{};
    auto store = [&] {
        for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
            ServiceState.DeviceVersions.Flash(j) = versions[j].value_or(0);
        }
        ShowVersions(versions, texts);
    };
    store();

    if (!SendBareCommand(command::ReadFlashVersions)) {
        return false;
    }
    versions = DecodeFlashVersions(CurrentReply(), bootloader);
    store();
    return true;
}

void PollConnection(CPanelData& dlg)
{
    SharedState& s = ServiceState;
    bool found = false;
    if (pdevice != nullptr) {
        PointFramesAt(*pdevice);
        found = pdevice->FindDevice();
    }

    if (found) {
        dlg.SetText(&PanelValues::m_StatusText, kConnectedText);
        if (!s.Connected.IsRaised()) {
            // First find: refresh whatever RefreshRequest says, and leave it.
            s.Connected.Raise();
            EnableTesterButtons(dlg);
        } else if (s.RefreshRequest.IsRaised()) {
            s.RefreshRequest.Clear();
        } else {
            return;
        }
        RefreshIdentity(dlg);
        return;
    }

    unsigned dots = s.DotCount.Load() + 1;
    if (dots > kMaxDotCount) {
        dots = 0;
    }
    s.DotCount.Store(dots);
    dlg.SetText(&PanelValues::m_StatusText, NotConnectedText(dots));
    if (s.Connected.IsRaised()) {
        ResetIdentity(dlg);
        s.Connected.Clear();
    }
    if (pdevice != nullptr) {
        HintAtMissingPermission(dlg, *pdevice);
    }
}

void EnableTesterButtons(CPanelData& dlg)
{
    ServiceState.LogButtonsLive.Raise();
    dlg.EnableButton(PanelButton::Update, true);
    ServiceState.PanelUpdateRequest.Raise();
}

void ResetIdentity(CPanelData& dlg)
{
    SharedState& s = ServiceState;
    s.LogButtonsLive.Clear();
    dlg.SetTexts([](PanelValues& v) {
        v.m_SerialText = kUnknownText;
        v.m_BootloaderVersionText = kUnknownText;
        v.m_ModuleVersionText = kUnknownText;
        v.m_FlashVersionText = kUnknownText;
        v.m_HwText = kUnknownText;
    });
    g_LastIdentityTexts = AllUnknown();
    s.HwRevision.Clear();
    dlg.EnableButton(PanelButton::ReadLog, false);
    dlg.EnableButton(PanelButton::Report, false);
    dlg.EnableButton(PanelButton::Update, false);
    s.PanelUpdateRequest.Raise();
}

const IdentityTexts& LastIdentityTexts() { return g_LastIdentityTexts; }

} // namespace tolvane
