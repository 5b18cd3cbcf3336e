#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

/// The per-user settings store: string values by name under a product key
/// such as "Software\\Kessvik\\Tolvane".
///
/// Windows keeps them as REG_SZ values under HKEY_CURRENT_USER\<key>. Linux
/// keeps them in a key=value file, `$XDG_CONFIG_HOME/<key without its leading
/// "Software">/settings.conf` (default `~/.config`), i.e.
/// `~/.config/Kessvik/Tolvane/settings.conf`. That file is always replaced as
/// a whole (temporary file, flushed, renamed), so a crash or a full disk
/// leaves either the old or the new contents, never a mixture.
namespace platform {

/// Longest value we read back; longer (hostile) values count as missing.
constexpr size_t kMaxSettingLength = 32767;

/// Reads one value. False (and `value` untouched) when the key or the value
/// is missing, is not a string, or is longer than kMaxSettingLength.
bool readUserSetting(const std::string& key, const std::string& name, std::string& value);

/// Writes the values in order, creating the key as needed. Answers the number
/// written; a value that cannot be written is skipped. On Linux the file is
/// read, merged and replaced under an inter-process lock, and a file that is
/// there but cannot be read (see userSettingsReadable) is left as it is
/// (nothing written).
size_t writeUserSettings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values);

/// False when the store is there but cannot be read (a settings file without
/// read permission, or a pipe, device or folder in its place): it is then
/// the user's to mend and is never written over.
bool userSettingsReadable(const std::string& key);

/// Removes the whole key and its values (used by tests to clean up).
bool deleteUserSettings(const std::string& key);

/// The per-user folder for the product's own files (MIDI-learn bindings, a
/// crash log the library's folder cannot take): the application-data folder
/// followed by `key` without its leading "Software" on Windows
/// (%APPDATA%\Kessvik\Tolvane), the folder of the settings file on Linux
/// (~/.config/Kessvik/Tolvane). Not created here; empty when there is none.
std::string userDataFolder(const std::string& key);

/// The user's documents folder: the shell's Documents folder on Windows,
/// XDG_DOCUMENTS_DIR (from user-dirs.dirs) or ~/Documents on Linux. Not
/// created here; empty when there is no home.
std::string userDocumentsFolder();

/// "Software\\Kessvik\\Tolvane" -> "<sep>Kessvik<sep>Tolvane": the key's parts
/// below a leading "Software", each after `separator`; parts that could leave
/// the folder ("." and "..") are dropped. Empty for a key with nothing usable.
std::string keySubfolder(const std::string& key, char separator);

/// Where the values of `key` live, for messages and tests: the settings file
/// on Linux, "HKEY_CURRENT_USER\<key>" on Windows.
std::string userSettingsLocation(const std::string& key);

/// The key=value text of the Linux settings file. Backslash, line breaks and
/// "=" in a name are escaped ("\\", "\n", "\r", "\="), so any text survives;
/// the first unescaped "=" ends the name. Lines starting with "#" and lines
/// without "=" are ignored; a later line for a name wins.
std::string formatSettingsText(const std::map<std::string, std::string>& values);
std::map<std::string, std::string> parseSettingsText(const char* data, size_t size);

}  // namespace platform
