#include "cli/CheckReport.h"

#include <string_view>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "cli/ModuleNames.h"
#include "cli/SignatureTexts.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "common/ImageSlot.h"
#include "common/JsonWriter.h"
#include "common/SystemReason.h"

namespace tolvane::cli {

namespace {

constexpr const char* kIndent = "    ";

// The two fixed slots are tested first because what remains is taken as a flash slot: its module
// index is the distance from kFirstFlashSlot, and that unsigned subtraction would wrap for a
// smaller slot number.
std::string SlotName(std::size_t slot)
{
    if (slot == kBootloaderSlot) {
        return "bootloader";
    }
    if (slot == kProgramSlot) {
        return "program";
    }
    return FlashModuleName(slot - kFirstFlashSlot);
}

std::string_view KindName(ImageKind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added.
    switch (kind) {
    case ImageKind::Bootloader: return "bootloader";
    case ImageKind::Program: return "program";
    case ImageKind::FlashModule: return "flash module";
    }
    return "";
}

struct VerdictNames {
    const char* text;  // marked; translated where it is printed
    std::string_view json;
};

VerdictNames NamesOf(ImageVerdict verdict)
{
    switch (verdict) {
    case ImageVerdict::Valid: return {N_("valid"), "valid"};
    case ImageVerdict::ChecksumFails: return {N_("checksum fails"), "checksum_fails"};
    case ImageVerdict::ShorterThanTrailer: return {N_("shorter than its trailer"), "too_short"};
    case ImageVerdict::LargerThanSlot: return {N_("larger than the slot"), "too_large"};
    case ImageVerdict::Unreadable: return {N_("cannot be read"), "unreadable"};
    }
    return {"", ""};
}

// The system's reason for an unreadable file; empty when there is none.
std::string Reason(const JudgedImage& judged)
{
    if (judged.verdict != ImageVerdict::Unreadable) {
        return {};
    }
    return judged.error != 0 ? SystemReason(judged.error) : N_("the file ended early");
}

// Reason as the technician reads it.
std::string ShownReason(const JudgedImage& judged)
{
    const std::string reason = Reason(judged);
    return judged.error != 0 ? TranslatedSystemReason(reason) : Translated(reason);
}

// The name of the version at index i of a file of this slot.
std::string VersionName(std::size_t slot, std::size_t i)
{
    // The index matters only for the program file, whose versions belong to different modules;
    // other files repeat the name of their slot.
    if (slot == kBootloaderSlot) {
        return std::string(kBootloaderName);
    }
    if (slot == kProgramSlot) {
        return std::string(ProgramModuleName(i));
    }
    return FlashModuleName(slot - kFirstFlashSlot);
}

// "*" and the extension, appended piece by piece: GCC 12 at -O3 misreads
// `"*" + std::string(...)` as an overlapping copy (-Wrestrict).
std::string GlobOf(const SlotCheck& check)
{
    std::string glob = "*";
    glob += check.extension;
    return glob;
}

std::string PatternText(const SlotCheck& check)
{
    std::string text = GlobOf(check);
    if (check.firstRevision != 0) {
        text += FillIn(Tr(", HW {1} and later"), {std::to_string(check.firstRevision)});
    } else if (check.lastRevision != 0xFF) {
        text += FillIn(Tr(", HW below {1}"), {std::to_string(check.lastRevision + 1)});
    }
    return text;
}

std::string FileText(std::size_t slot, const CheckedFile& file)
{
    std::string text = FillIn(Tr("{1}, {2} bytes, {3}"), {EscapedText(file.name), std::to_string(file.size),
                                                          Tr(NamesOf(file.judged.verdict).text)});
    if (file.judged.verdict == ImageVerdict::Unreadable) {
        text += ": " + ShownReason(file.judged);
    }
    if (!file.judged.trailer) {
        return text;
    }
    if (file.signature) {
        text += "; " + SignatureText(file.signature->verdict, file.signature->signer, file.signature->detail);
    }
    const std::vector<std::uint32_t>& versions = file.judged.trailer->versions;
    if (slot != kProgramSlot) {
        return text + FillIn(Tr("; version {1}"),
                             {Translated(FormatVersionOrUnknown(versions.empty() ? 0 : versions.front()))});
    }
    if (versions.empty()) {
        return text + Tr("; no module versions");
    }
    text += ";";
    for (std::size_t i = 0; i < versions.size(); ++i) {
        text += (i == 0 ? " " : ", ") + VersionName(slot, i) + " " + Translated(FormatVersionOrUnknown(versions[i]));
    }
    return text;
}

void AppendSlot(std::string& out, const SlotCheck& check)
{
    out += Translated(SlotName(check.slot)) + " (" + PatternText(check) + "): ";
    if (!check.chosen) {
        out += Tr("no file");
        out += '\n';
        return;
    }
    out += FileText(check.slot, *check.chosen);
    out += '\n';
    for (const CheckedFile& loser : check.losers) {
        out += kIndent + FillIn(Tr("not taken: {1}"), {FileText(check.slot, loser)});
        if (check.Shadows(loser)) {
            out += FillIn(Tr(" -- shadowed by {1}"), {EscapedText(check.chosen->name)});
        }
        out += '\n';
    }
}

std::string Summary(const FolderCheck& check)
{
    if (check.error) {
        return FillIn(Tr("check: the folder '{1}' cannot be read: {2}"),
                      {EscapedText(check.folder), check.error.message()}) +
               "\n";
    }
    std::string problems;
    std::size_t count = 0;
    for (const SlotCheck& slot : check.slots) {
        if (!slot.chosen || slot.ChosenValid()) {
            continue;
        }
        const CheckedFile& chosen = *slot.chosen;
        // A valid file that does not count is refused for its signature.
        const std::string verdict = chosen.judged.verdict == ImageVerdict::Valid && chosen.signature
                                        ? SignatureVerdictText(chosen.signature->verdict)
                                        : std::string(Tr(NamesOf(chosen.judged.verdict).text));
        problems += (count++ == 0 ? " " : ", ") +
                    FillIn(slot.ShadowsValid() ? Tr("{1} ({2}, shadows a valid file)") : Tr("{1} ({2})"),
                           {EscapedText(slot.chosen->name), verdict});
    }
    if (count == 0) {
        return std::string(Tr("check: every file the scan would take is valid")) + "\n";
    }
    return FillIn(TrPlural("check: {1} file the scan would take is not valid:{2}",
                           "check: {1} files the scan would take are not valid:{2}", count),
                  {std::to_string(count), problems}) +
           "\n";
}

// shadowedBy: the chosen file's name for a losing file it shadows; null for
// other losing files; not written for the chosen file itself.
void WriteFile(JsonWriter& json, std::size_t slot, const CheckedFile& file, const SlotCheck* loserOf = nullptr)
{
    json.BeginObject()
        .Key("name").String(file.name)
        .Key("size").Int(static_cast<std::int64_t>(file.size))
        .Key("verdict").String(NamesOf(file.judged.verdict).json);
    json.Key("reason");
    if (file.judged.verdict == ImageVerdict::Unreadable) {
        json.String(Reason(file.judged));
    } else {
        json.Null();
    }
    json.Key("versions").BeginArray();
    if (file.judged.trailer) {
        const std::vector<std::uint32_t>& versions = file.judged.trailer->versions;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            json.BeginObject()
                .Key("name").String(VersionName(slot, i))
                .Key("version").Int(versions[i])
                .Key("text").String(FormatVersionOrUnknown(versions[i]))
                .EndObject();
        }
    }
    json.EndArray();
    if (file.signature) {
        json.Key("signature").String(SignatureVerdictName(file.signature->verdict)).Key("signer");
        if (file.signature->verdict == SignatureVerdict::Signed) {
            json.String(file.signature->signer);
        } else {
            json.Null();
        }
    }
    if (loserOf != nullptr) {
        json.Key("shadowed_by");
        if (loserOf->Shadows(file)) {
            json.String(loserOf->chosen->name);
        } else {
            json.Null();
        }
    }
    json.EndObject();
}

// Unlike the text form, this gives both revision bounds as numbers even when they limit nothing,
// and lists the losing files whether or not a file was chosen.
void WriteSlot(JsonWriter& json, const SlotCheck& check)
{
    json.BeginObject()
        .Key("slot").Int(static_cast<std::int64_t>(check.slot))
        .Key("name").String(SlotName(check.slot))
        .Key("kind").String(KindName(check.kind))
        .Key("pattern").String(GlobOf(check))
        .Key("hw_revisions").BeginArray().Int(check.firstRevision).Int(check.lastRevision).EndArray();
    json.Key("file");
    if (check.chosen) {
        WriteFile(json, check.slot, *check.chosen);
    } else {
        json.Null();
    }
    json.Key("not_taken").BeginArray();
    for (const CheckedFile& loser : check.losers) {
        WriteFile(json, check.slot, loser, &check);
    }
    json.EndArray().Key("shadows_valid").Bool(check.ShadowsValid()).EndObject();
}

} // namespace

std::string FormatCheckText(const FolderCheck& check)
{
    std::string out = FillIn(Tr("Folder: {1}"), {EscapedText(check.folder)}) + "\n";
    if (const std::string signatures = FolderSignatureText(check.signatures); !check.error && !signatures.empty()) {
        out += FillIn(Tr("Signatures: {1}"), {signatures}) + "\n";
    }
    if (!check.error) {
        out += '\n';
        for (const SlotCheck& slot : check.slots) {
            AppendSlot(out, slot);
        }
        out += "\n";
        out += Tr("Matching no slot:");
        for (std::size_t i = 0; i < check.unmatched.size(); ++i) {
            out += (i == 0 ? " " : ", ") + EscapedText(check.unmatched[i]);
        }
        out += check.unmatched.empty() ? std::string(Tr(" none")) + "\n\n" : "\n\n";
        // Passed over by the scan; named so nothing leaves the folder unseen.
        if (!check.skipped.empty()) {
            out += Tr("Skipped, not regular files:");
            for (std::size_t i = 0; i < check.skipped.size(); ++i) {
                out += (i == 0 ? " " : ", ") + EscapedText(check.skipped[i].name) + " (" + check.skipped[i].kind + ")";
            }
            out += "\n\n";
        }
    }
    return out + Summary(check);
}

std::string FormatCheckJson(const FolderCheck& check)
{
    JsonWriter json;
    json.BeginDocument().Key("folder").String(check.folder).Key("passes").Bool(check.Passes());
    json.Key("error");
    if (check.error) {
        json.String(SystemReason(check.error.value()));
    } else {
        json.Null();
    }
    json.Key("slots").BeginArray();
    for (const SlotCheck& slot : check.slots) {
        WriteSlot(json, slot);
    }
    json.EndArray().Key("unmatched").BeginArray();
    for (const std::string& name : check.unmatched) {
        json.String(name);
    }
    json.EndArray().Key("skipped").BeginArray();
    for (const SkippedEntry& entry : check.skipped) {
        json.BeginObject().Key("name").String(entry.name).Key("kind").String(entry.kind).EndObject();
    }
    json.EndArray();
    if (check.signatures.Policy()) {
        WriteFolderSignatures(json, check.signatures);
    }
    json.EndObject();
    return json.Text() + "\n";
}

} // namespace tolvane::cli
