#include "app/wx/StatusTexts.h"

#include <cstdio>

#include "app/PassFailureTexts.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"
#include "common/ImageSlot.h"
#include "common/VersionSet.h"
#include "device/Commands.h"
#include "history/HistoryRecords.h"

namespace tolvane::wx {

namespace {

constexpr const char* kCaptionDash = " \xE2\x80\x93 ";  // " – "

std::string ModulesUpdatedText(std::size_t count)
{
    return FillIn(TrPlural("{1} Modul aktualisiert", "{1} Module aktualisiert", count), {std::to_string(count)});
}

// "FlashData f\u00fcr flash.fls", or the phase where no command failed.
std::string FailedStepText(const UpdateOutcome& outcome) { return FailedStepText(outcome, WindowTranslation); }

std::optional<std::string> PassText(const UpdateOutcome& outcome)
{
    const std::size_t sent = (outcome.bootloaderSent ? 1 : 0) + (outcome.programSent ? 1 : 0) +
                             outcome.flashModulesSent.size();
    switch (outcome.end) {
    case UpdateEnd::Done:
        return ModulesUpdatedText(sent);
    case UpdateEnd::Failed:
        if (outcome.fault == UpdateFault::NoTester || !UpdatePassStartedAPhase(outcome)) {
            return std::nullopt;
        }
        return FillIn(Tr("Update fehlgeschlagen bei {1}: {2} ({3})"),
                      {FailedStepText(outcome), Tr(FaultText(outcome.fault)), ModulesUpdatedText(sent)});
    case UpdateEnd::NothingDue:
    case UpdateEnd::Stopped:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> LogJobText(LogJobKind kind, const LogJobOutcome& outcome)
{
    const bool download = kind == LogJobKind::Download;
    switch (outcome.end) {
    case LogJobEnd::Done:
        return FillIn(download ? Tr("Log gespeichert: {1}") : Tr("Druckbericht gespeichert: {1}"),
                      {Escaped(outcome.path)});
    case LogJobEnd::NothingToDo:
        return Tr("Der Log des Testers ist leer");
    case LogJobEnd::Failed:
        if (!outcome.path.empty()) {  // written, but the tester kept its log
            return FillIn(download ? Tr("Log gespeichert: {1}; Log nicht gel\xC3\xB6scht")
                                   : Tr("Druckbericht gespeichert: {1}; Log nicht gel\xC3\xB6scht"),
                          {Escaped(outcome.path)});
        }
        return download ? Tr("Lesen Log fehlgeschlagen") : Tr("Druckbericht fehlgeschlagen");
    case LogJobEnd::Stopped:
        break;
    }
    return std::nullopt;
}

} // namespace

std::string RowFailureText(const UpdateOutcome& failed)
{
    return FillIn(Tr("Fehlgeschlagen bei {1}: {2}"), {FailedStepText(failed), Tr(FaultText(failed.fault))});
}

std::string AutoHeldText(const UpdateOutcome& failed)
{
    return FillIn(Tr("Automatik angehalten: {1} fehlgeschlagen"), {FailedStepText(failed)});
}

std::string Escaped(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // Compared unsigned: where char is signed, the bytes of UTF-8 letters would be negative,
        // fall below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        constexpr unsigned char kFirstPrintable = 0x20;
        constexpr unsigned char kDelete = 0x7F;
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\\') {
            // Doubled, so that a backslash followed by "n" in a name stays distinct from an
            // escaped line break.
            shown += "\\\\";
        } else if (byte < kFirstPrintable || byte == kDelete) {
            // Backslash, x, two digits and the terminating zero fill the five bytes; byte 0x1B
            // becomes \x1b.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::optional<std::string> RunningPassText(const JobActivity& activity, const PassRows& rows)
{
    const std::optional<std::string> target = PassTarget(activity, rows);
    if (!target) {
        return std::nullopt;
    }
    return FillIn(Tr("Aktualisiere {1} \xE2\x80\xA6"), {*target});
}

std::optional<std::string> RunningLogJobText(const JobActivity& activity)
{
    if (!activity.logJob) {
        return std::nullopt;
    }
    return *activity.logJob == LogJobKind::Download ? Tr("Lese Log \xE2\x80\xA6")
                                                    : Tr("Erstelle Druckbericht \xE2\x80\xA6");
}

std::string HolderText(const TesterHolder& holder)
{
    const std::string pid = std::to_string(holder.pid);
    if (holder.program.empty()) {
        return holder.pid > 0 ? FillIn(Tr("In Benutzung: pid {1}"), {pid}) : Tr("In Benutzung");
    }
    return holder.pid > 0 ? FillIn(Tr("In Benutzung: {1}, pid {2}"), {Escaped(holder.program), pid})
                          : FillIn(Tr("In Benutzung: {1}"), {Escaped(holder.program)});
}

std::optional<std::string> FinishedText(const FinishedJob& job)
{
    if (const auto* pass = std::get_if<FinishedPass>(&job)) {
        return PassText(pass->outcome);
    }
    // std::get throws if the variant holds anything else, so a further kind of job needs its own
    // branch above.
    const auto& log = std::get<FinishedLogJob>(job);
    return LogJobText(log.kind, log.outcome);
}

std::string NoViewerText(const std::string& path, const std::string& reason)
{
    return reason.empty() ? FillIn(Tr("Kein Anzeigeprogramm gestartet f\xC3\xBCr {1}"), {Escaped(path)})
                          : FillIn(Tr("Kein Anzeigeprogramm gestartet f\xC3\xBCr {1} ({2})"), {Escaped(path), reason});
}

std::string CaptionText(const std::optional<std::string>& heldSerial, const std::optional<TesterSelector>& startedFor)
{
    std::string caption = kDialogCaption;
    if (heldSerial) {
        return caption + kCaptionDash + "SN " + Escaped(*heldSerial);
    }
    if (startedFor) {
        return caption + kCaptionDash + FillIn(Tr("wartet auf Tester {1}"), {Escaped(startedFor->Text())});
    }
    return caption;
}

} // namespace tolvane::wx
