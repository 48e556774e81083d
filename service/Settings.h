#pragma once
// The two values the technician's choices leave behind between runs: the
// firmware folder and the last confirmed log file. They live in an INI file of
// sections and keys ("tolvane.INI", section "paths") in the user's XDG
// configuration folder, so the window program and the command-line front end
// share them.
//
// The parsing and editing functions are pure; ReadSetting / WriteSetting do the
// file I/O. A file that cannot be read counts as empty; a failed write is
// reported only as a false result. Any thread, but the window owns the writes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/RunContext.h"

namespace tolvane {

inline constexpr const char* kSettingsFileName = "tolvane.INI";  // the executable's name with ".INI"
inline constexpr const char* kPathsSection = "paths";
inline constexpr const char* kFirmwareFolderKey = "FirmFileFolder";
inline constexpr const char* kLogFileKey = "LOG_BMW_FILE";

// Values are read with this many characters at most; longer ones are cut.
inline constexpr std::size_t kSettingValueMaxLength = 4095;
// A settings file larger than this is not ours: it counts as unreadable.
inline constexpr std::size_t kSettingsFileMaxBytes = 1024 * 1024;

// $XDG_CONFIG_HOME/tolvane/tolvane.INI, or $HOME/.config/tolvane/tolvane.INI
// when XDG_CONFIG_HOME is unset, empty or relative (as XDG says). Empty when
// neither gives an absolute folder.
std::filesystem::path SettingsPathFrom(std::string_view xdgConfigHome, std::string_view home);
// The same, from this process's environment (and the password database when
// HOME is unset).
std::filesystem::path SettingsPath();

// The value of key in section of an INI text; section and key names compare
// without regard to ASCII case, blanks around names and values are dropped.
// Nothing when the key is absent. The value is cut to kSettingValueMaxLength.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section, std::string_view key);

// The INI text with key in section set to value: an existing line is replaced
// in place, a missing key is added at the end of its section, a missing
// section at the end of the text. Every other line stays as it was.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// A value the file can hold on one line: no CR, LF or NUL.
bool IsStorableSettingValue(std::string_view value);

// The value from the file, or empty when the file, the section or the key is
// missing or the file cannot be read.
std::string ReadSetting(const std::filesystem::path& file, std::string_view section, std::string_view key);

// Writes one value, keeping the rest of the file; creates the folder and the
// file when needed. The file is replaced whole (write aside, then rename), so
// a reader never sees half a file. False when the value cannot be stored on
// one line or the file cannot be written.
bool WriteSetting(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  std::string_view value);

// Signed firmware: RequireSignedFirmware=1 in [firmware] of the user's
// settings or of the system's file asks for signed images in every folder;
// the user's "0" cannot undo the system's "1".
inline constexpr const char* kFirmwareSection = "firmware";
inline constexpr const char* kRequireSignedKey = "RequireSignedFirmware";
inline constexpr const char* kSystemSettingsFile = "/etc/tolvane/tolvane.conf";
// Names another trust folder than the administrator's (common/RunContext.h).
inline constexpr const char* kTrustFolderVariable = "TOLVANE_PKI_DIR";

// option: the command line's --require-signed. trustFolder: the variable's
// value (empty or unset: the administrator's folder).
SignaturePolicy SignaturePolicyFrom(bool option, const std::filesystem::path& userSettings,
                                    const std::filesystem::path& systemSettings, std::string_view trustFolder);

} // namespace tolvane
