#pragma once
// What "status" prints: the tester's identity and, per bootloader, program
// module and flash module, the tester's version beside the image file's.
// Built from what one poll and one scan left behind; formatted as a table or
// as one JSON object. Pure; any thread.

#include <array>
#include <cstdint>
#include <string>

#include "app/VersionSet.h"

namespace tolvane::cli {

struct VersionRow {
    std::string name;        // the list entry without its colon: "OBDII", "flash.fls"
    std::uint32_t device = 0;  // hundredths; 0: not read
    std::uint32_t file = 0;    // hundredths; 0: no valid file
    std::string deviceText;  // as the panel shows it: "1.31" or "Unbekannt"
    std::string fileText;
    bool outOfDate = false;  // device word below a non-zero file word
};

struct StatusReport {
    bool connected = false;
    int hwRevision = 0;         // 0: no tester identified
    std::int32_t serial = 0;    // 0 when not read
    std::string serialText;     // as the panel shows it
    std::string statusText;     // the panel's status line
    std::string folder;         // the firmware folder scanned
    VersionRow bootloader;
    std::array<VersionRow, kProgramModuleCount> programModules;
    std::array<VersionRow, kFlashModuleCount> flashModules;
};

struct StatusInputs {
    bool connected = false;
    std::uint8_t hwRevision = 0;
    std::string serialText;  // m_SerialText: "%d" of the signed serial, or "Unbekannt"
    std::string statusText;
    std::string folder;
    VersionSet device;
    VersionSet file;
};

StatusReport MakeStatusReport(const StatusInputs& inputs);

// A table for people, ending in a newline.
std::string FormatStatusText(const StatusReport& report);

// One JSON object on one line, ending in a newline:
// connected, hw_revision, serial, bootloader, program_modules, flash_modules;
// each row with name, device, file, device_text, file_text, out_of_date.
std::string FormatStatusJson(const StatusReport& report);

} // namespace tolvane::cli
