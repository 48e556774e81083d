#include "cli/StatusReport.h"

#include <charconv>
#include <cstdio>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "cli/ModuleNames.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
#include "common/JsonWriter.h"
#include "cli/SignatureTexts.h"
#include "firmware/UpdateDecisions.h"

namespace tolvane::cli {

namespace {

constexpr int kNameWidth = 12;
constexpr int kVersionWidth = 11;
constexpr const char* kOlderMark = N_("older");

bool Shown(const std::string& text) { return text != kUnknownText; }

VersionRow MakeRow(std::string name, std::uint32_t device, const std::string& deviceText, std::uint32_t file)
{
    VersionRow row;
    row.name = std::move(name);
    row.deviceText = deviceText;
    row.fileText = FormatVersionOrUnknown(file);  // the panel's file texts
    // The text decides, not the word: a device word of 0 shown as "0.00" is kept as 0, while one
    // shown as "Unbekannt" leaves the field empty.
    if (Shown(row.deviceText)) {
        row.device = device;
    }
    if (Shown(row.fileText)) {
        row.file = file;
    }
    // Compares the raw words, not the optionals, so the mark does not depend on what the texts
    // show.
    row.outOfDate = OutOfDate(device, file);
    return row;
}

// A number as the panel's "%d" text gives it; nothing for "Unbekannt".
template <typename Number>
std::optional<Number> ParseShown(const std::string& text)
{
    Number value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text must be a number that fits: "Unbekannt" fails at its first letter, "12a"
    // leaves a rest, and a value too large for the type sets an error.
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

void AppendLine(std::string& out, const char* label, const std::string& value)
{
    char head[32];
    // Pads the label to 12 characters so that the values line up with the second column's start,
    // less the one space that rows add.
    std::snprintf(head, sizeof head, "%-*s", kNameWidth, label);
    out += head;
    out += value;
    out += '\n';
}

void AppendRow(std::string& out, const VersionRow& row)
{
    char line[128];
    std::snprintf(line, sizeof line, "%-*s %-*s %-*s %s", kNameWidth, row.name.c_str(), kVersionWidth,
                  Translated(row.deviceText).c_str(), kVersionWidth, Translated(row.fileText).c_str(),
                  row.outOfDate ? Tr(kOlderMark) : "");
    std::string text = line;
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    out += text;
    out += '\n';
}

void WriteRow(JsonWriter& json, const VersionRow& row)
{
    // Writes a complete object as one value, so the caller must just have written a key or be
    // inside an array.
    json.BeginObject()
        .Key("name").String(row.name)
        .Key("device").IntOrNull(row.device)
        .Key("file").IntOrNull(row.file)
        .Key("device_text").String(row.deviceText)
        .Key("file_text").String(row.fileText)
        .Key("out_of_date").Bool(row.outOfDate)
        .EndObject();
}

} // namespace

StatusReport MakeStatusReport(const StatusInputs& inputs)
{
    const IdentityTexts& texts = inputs.deviceTexts;
    StatusReport report;
    report.connected = inputs.connected;
    report.hwText = texts.hwRevision;
    if (Shown(texts.hwRevision)) {
        report.hwRevision = inputs.hwRevision;
    }
    report.serialText = texts.serial;
    report.serial = ParseShown<std::int32_t>(texts.serial);
    report.statusText = inputs.statusText;
    report.folder = inputs.folder;
    report.bootloader = MakeRow(std::string(kBootloaderName), inputs.device.Bootloader(), texts.bootloader,
                                inputs.file.Bootloader());
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        report.programModules[i] =
            MakeRow(std::string(ProgramModuleName(i)), inputs.device.Module(i), texts.modules[i], inputs.file.Module(i));
    }
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        report.flashModules[j] =
            MakeRow(FlashModuleName(j), inputs.device.Flash(j), texts.flash[j], inputs.file.Flash(j));
    }
    if (inputs.images != nullptr) {
        report.signatures = inputs.images->Signatures;
        report.signers = ImageSigners(*inputs.images);
        report.refused = RefusedImages(*inputs.images);
    }
    return report;
}

std::string FormatStatusText(const StatusReport& report)
{
    std::string out;
    AppendLine(out, Tr("Status:"), Translated(report.statusText));
    AppendLine(out, "HW:", Translated(report.hwText));
    AppendLine(out, "SN:", Translated(report.serialText));
    AppendLine(out, Tr("Folder:"), EscapedText(report.folder));
    if (const std::string signatures = FolderSignatureText(report.signatures); !signatures.empty()) {
        AppendLine(out, Tr("Signatures:"), signatures);
        for (const std::string& signer : report.signers) {
            AppendLine(out, "", FillIn(Tr("signed by {1}"), {EscapedText(signer)}));
        }
        for (const RefusedImage& image : report.refused) {
            AppendLine(out, "", FillIn(Tr("refused: {1}, {2}"), {EscapedText(image.name),
                                                                SignatureText(image.verdict, "", image.detail)}));
        }
    }
    out += '\n';
    AppendRow(out, {"", std::nullopt, std::nullopt, Tr("Tester"), Tr("File"), false});
    AppendRow(out, report.bootloader);
    for (const VersionRow& row : report.programModules) {
        AppendRow(out, row);
    }
    for (const VersionRow& row : report.flashModules) {
        AppendRow(out, row);
    }
    return out;
}

std::string FormatStatusJson(const StatusReport& report)
{
    JsonWriter json;
    json.BeginDocument()
        .Key("connected").Bool(report.connected)
        .Key("status_text").String(report.statusText)
        .Key("folder").String(report.folder)
        .Key("hw_revision").IntOrNull(report.hwRevision)
        .Key("serial").IntOrNull(report.serial);
    json.Key("bootloader");
    WriteRow(json, report.bootloader);
    json.Key("program_modules").BeginArray();
    for (const VersionRow& row : report.programModules) {
        WriteRow(json, row);
    }
    json.EndArray();
    json.Key("flash_modules").BeginArray();
    for (const VersionRow& row : report.flashModules) {
        WriteRow(json, row);
    }
    json.EndArray();
    if (report.signatures.Policy()) {
        WriteFolderSignatures(json, report.signatures, report.signers, report.refused);
    }
    json.EndObject();
    return json.Text() + '\n';
}

} // namespace tolvane::cli
