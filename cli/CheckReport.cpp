#include "cli/CheckReport.h"

#include <string_view>

#include "cli/ModuleNames.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "common/ImageSlot.h"
#include "common/JsonWriter.h"
#include "common/SystemReason.h"

namespace tolvane::cli {

namespace {

constexpr const char* kIndent = "    ";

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
    switch (kind) {
    case ImageKind::Bootloader: return "bootloader";
    case ImageKind::Program: return "program";
    case ImageKind::FlashModule: return "flash module";
    }
    return "";
}

struct VerdictNames {
    std::string_view text;
    std::string_view json;
};

VerdictNames NamesOf(ImageVerdict verdict)
{
    switch (verdict) {
    case ImageVerdict::Valid: return {"valid", "valid"};
    case ImageVerdict::ChecksumFails: return {"checksum fails", "checksum_fails"};
    case ImageVerdict::ShorterThanTrailer: return {"shorter than its trailer", "too_short"};
    case ImageVerdict::LargerThanSlot: return {"larger than the slot", "too_large"};
    case ImageVerdict::Unreadable: return {"cannot be read", "unreadable"};
    }
    return {"", ""};
}

// The system's reason for an unreadable file; empty when there is none.
std::string Reason(const JudgedImage& judged)
{
    if (judged.verdict != ImageVerdict::Unreadable) {
        return {};
    }
    return judged.error != 0 ? SystemReason(judged.error) : "the file ended early";
}

// The name of the version at index i of a file of this slot.
std::string VersionName(std::size_t slot, std::size_t i)
{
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
        text += ", HW " + std::to_string(check.firstRevision) + " and later";
    } else if (check.lastRevision != 0xFF) {
        text += ", HW below " + std::to_string(check.lastRevision + 1);
    }
    return text;
}

std::string FileText(std::size_t slot, const CheckedFile& file)
{
    std::string text = EscapedText(file.name) + ", " + std::to_string(file.size) + " bytes, ";
    text += NamesOf(file.judged.verdict).text;
    if (file.judged.verdict == ImageVerdict::Unreadable) {
        text += ": " + Reason(file.judged);
    }
    if (!file.judged.trailer) {
        return text;
    }
    const std::vector<std::uint32_t>& versions = file.judged.trailer->versions;
    if (slot != kProgramSlot) {
        return text + "; version " + FormatVersionOrUnknown(versions.empty() ? 0 : versions.front());
    }
    if (versions.empty()) {
        return text + "; no module versions";
    }
    text += ";";
    for (std::size_t i = 0; i < versions.size(); ++i) {
        text += (i == 0 ? " " : ", ") + VersionName(slot, i) + " " + FormatVersionOrUnknown(versions[i]);
    }
    return text;
}

void AppendSlot(std::string& out, const SlotCheck& check)
{
    out += SlotName(check.slot) + " (" + PatternText(check) + "): ";
    if (!check.chosen) {
        out += "no file\n";
        return;
    }
    out += FileText(check.slot, *check.chosen);
    out += '\n';
    for (const CheckedFile& loser : check.losers) {
        out += std::string(kIndent) + "not taken: " + FileText(check.slot, loser);
        if (check.Shadows(loser)) {
            out += " -- shadowed by " + EscapedText(check.chosen->name);
        }
        out += '\n';
    }
}

std::string Summary(const FolderCheck& check)
{
    if (check.error) {
        return "check: the folder '" + EscapedText(check.folder) + "' cannot be read: " + check.error.message() + "\n";
    }
    std::string problems;
    std::size_t count = 0;
    for (const SlotCheck& slot : check.slots) {
        if (!slot.chosen || slot.ChosenValid()) {
            continue;
        }
        problems += (count++ == 0 ? " " : ", ") + EscapedText(slot.chosen->name) + " (" +
                    std::string(NamesOf(slot.chosen->judged.verdict).text) +
                    (slot.ShadowsValid() ? ", shadows a valid file" : "") + ")";
    }
    if (count == 0) {
        return "check: every file the scan would take is valid\n";
    }
    return "check: " + std::to_string(count) + (count == 1 ? " file" : " files") +
           " the scan would take " + (count == 1 ? "is" : "are") + " not valid:" + problems + "\n";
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
    std::string out = "Folder: " + EscapedText(check.folder) + "\n";
    if (!check.error) {
        out += '\n';
        for (const SlotCheck& slot : check.slots) {
            AppendSlot(out, slot);
        }
        out += "\nMatching no slot:";
        for (std::size_t i = 0; i < check.unmatched.size(); ++i) {
            out += (i == 0 ? " " : ", ") + EscapedText(check.unmatched[i]);
        }
        out += check.unmatched.empty() ? " none\n\n" : "\n\n";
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
    json.EndArray().EndObject();
    return json.Text() + "\n";
}

} // namespace tolvane::cli
