#pragma once
// What "status" prints: the tester's identity and, per bootloader, program
// module and flash module, the tester's version beside the image file's.
// Built from what one poll and one scan left behind: the texts that the
// identity queries produced and the words behind them, the file words and
// their panel texts; formatted as a table or as one JSON object. Pure; any
// thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/ImageSignatures.h"
#include "common/VersionSet.h"
#include "firmware/FolderSignatures.h"
#include "status/ConnectionPoll.h"

namespace tolvane::cli {

struct VersionRow {
    std::string name;  // the list entry without its colon: "OBDII", "flash.fls"
    // The words where their texts show a version; nothing where they show
    // "Unbekannt" (not read, no valid file, a flash word reported as 0).
    std::optional<std::uint32_t> device;
    std::optional<std::uint32_t> file;
    std::string deviceText;  // as the panel shows it: "1.31", "0.00" or "Unbekannt"
    std::string fileText;
    bool outOfDate = false;  // device word below a non-zero file word, as the engine decides
};

struct StatusReport {
    bool connected = false;
    std::optional<int> hwRevision;     // nothing: not read
    std::string hwText;                // as the panel shows it
    std::optional<std::int32_t> serial;  // nothing: not read
    std::string serialText;            // as the panel shows it
    std::string statusText;            // the panel's status line
    std::string folder;                // the firmware folder scanned
    VersionRow bootloader;
    std::array<VersionRow, kProgramModuleCount> programModules;
    std::array<VersionRow, kFlashModuleCount> flashModules;
    // The folder's signatures: shown only where the folder asks for them.
    FolderSignatures signatures;
    std::vector<std::string> signers;
    std::vector<RefusedImage> refused;
};

struct StatusInputs {
    bool connected = false;
    std::uint8_t hwRevision = 0;
    IdentityTexts deviceTexts;  // what the identity refresh produced
    std::string statusText;
    std::string folder;
    VersionSet device;
    VersionSet file;
    const FirmwareImages* images = nullptr;  // the scan's, for its signatures; none: no signatures asked for
};

StatusReport MakeStatusReport(const StatusInputs& inputs);

// A table for people, ending in a newline, in the technician's language
// (the JSON keeps every text as written).
std::string FormatStatusText(const StatusReport& report);

// One JSON object on one line, ending in a newline:
// format_version, connected, status_text, folder, hw_revision, serial,
// bootloader, program_modules, flash_modules;
// each row with name, device, file, device_text, file_text, out_of_date.
// hw_revision, serial, device and file are null where their text is
// "Unbekannt". Where the folder asks for signed images, also signatures:
// required, catalogue, problem, trust_folder, signers and refused (name,
// signature).
std::string FormatStatusJson(const StatusReport& report);

} // namespace tolvane::cli
