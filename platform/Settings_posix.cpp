/*
 * Keeps settings in one settings.conf per key, below the user's configuration folder. The key is
 * mapped to a folder first, and an empty path, meaning no home or no usable key, makes the public
 * functions fail or answer empty. Reads parse the whole file and pick one name; writes merge the
 * new values into the parsed map and write the full text back. Nothing is cached between calls.
 */
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/Directory.h"
#include "platform/Settings.h"

namespace platform {
namespace {

constexpr size_t kMaxFileSize = 1 << 20;

std::string configHome() {
    // XDG: a relative XDG_CONFIG_HOME is invalid and is ignored.
    const char* xdg = ::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = ::getenv("HOME");
    // Without an absolute HOME, the home folder comes from the user database.
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::string();
    return std::string(home) + "/.config";
}

/// "Software\Kessvik\Tolvane" -> "<config>/Kessvik/Tolvane"; empty for a key
/// with nothing usable in it. Components that could leave the folder ("..",
/// ".") are dropped.
std::string settingsFolder(const std::string& key) {
    const std::string home = configHome();
    const std::string below = keySubfolder(key, '/');
    // Both parts are required: with an empty key part, settings.conf would land directly in the
    // configuration folder.
    return home.empty() || below.empty() ? std::string() : home + below;
}

std::string settingsFile(const std::string& key) {
    const std::string folder = settingsFolder(key);
    return folder.empty() ? std::string() : folder + "/settings.conf";
}

std::map<std::string, std::string> readAll(const std::string& file) {
    std::string bytes;
    // A file that is missing or cannot be read counts as having no settings.
    if (readFile(file, kMaxFileSize, bytes) != ReadFileResult::ok) return {};
    return parseSettingsText(bytes.data(), bytes.size());
}

}  // namespace

bool readUserSetting(const std::string& key, const std::string& name, std::string& value) {
    const std::string file = settingsFile(key);
    if (file.empty()) return false;
    const auto values = readAll(file);
    const auto found = values.find(name);
    if (found == values.end()) return false;
    // Assigned after the last check, so a failure leaves the caller's value as it was.
    value = found->second;
    return true;
}

size_t writeUserSettings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string folder = settingsFolder(key);
    if (folder.empty() || !makeDirectories(folder)) return 0;
    const std::string file = folder + "/settings.conf";
    // Values of other names (written by a newer version, say) are kept.
    auto all = readAll(file);
    // For a name listed twice, the later entry wins.
    for (const auto& entry : values) all[entry.first] = entry.second;
    const std::string text = formatSettingsText(all);
    // The file is written as one piece, so the answer is the full number of entries or 0,
    // duplicates included.
    return writeFileIfChanged(file, text.data(), text.size()) ? values.size() : 0;
}

bool deleteUserSettings(const std::string& key) {
    const std::string folder = settingsFolder(key);
    if (folder.empty()) return false;
    // The file has to go first, because rmdir removes just empty folders; if other files remain,
    // the folder stays and the result is unaffected.
    const bool removed = removeFile(folder + "/settings.conf");
    ::rmdir(folder.c_str());
    return removed;
}

std::string userSettingsLocation(const std::string& key) { return settingsFile(key); }

std::string userDataFolder(const std::string& key) { return settingsFolder(key); }

}  // namespace platform
