#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/Directory.h"
#include "platform/FileLock.h"
#include "platform/Settings.h"

namespace platform {
namespace {

constexpr size_t kMaxFileSize = 1 << 20;

std::string configHome() {
    // XDG: a relative XDG_CONFIG_HOME is invalid and is ignored.
    const char* xdg = ::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = ::getenv("HOME");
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
    return home.empty() || below.empty() ? std::string() : home + below;
}

std::string settingsFile(const std::string& key) {
    const std::string folder = settingsFolder(key);
    return folder.empty() ? std::string() : folder + "/settings.conf";
}

/// The file's values; `result` tells whether it could be read (a missing file
/// has none, one that is there but unreadable must not be replaced).
std::map<std::string, std::string> readAll(const std::string& file, ReadFileResult& result) {
    std::string bytes;
    result = readFile(file, kMaxFileSize, bytes);
    if (result != ReadFileResult::ok) return {};
    return parseSettingsText(bytes.data(), bytes.size());
}

}  // namespace

bool readUserSetting(const std::string& key, const std::string& name, std::string& value) {
    const std::string file = settingsFile(key);
    if (file.empty()) return false;
    ReadFileResult result;
    const auto values = readAll(file, result);
    const auto found = values.find(name);
    if (found == values.end()) return false;
    value = found->second;
    return true;
}

size_t writeUserSettings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string folder = settingsFolder(key);
    if (folder.empty() || !makeDirectories(folder)) return 0;
    const std::string file = folder + "/settings.conf";
    // Two hosts may save at once: the read, the merge and the write are one
    // step for other processes.
    const FileLock lock(lockPathFor(file));
    // Values of other names (written by a newer version, say) are kept; a file
    // that cannot be read is the user's and is never replaced by ours.
    ReadFileResult result;
    auto all = readAll(file, result);
    if (isUnreadable(result)) return 0;
    for (const auto& entry : values) all[entry.first] = entry.second;
    const std::string text = formatSettingsText(all);
    return writeFileIfChanged(file, text.data(), text.size()) ? values.size() : 0;
}

bool deleteUserSettings(const std::string& key) {
    const std::string folder = settingsFolder(key);
    if (folder.empty()) return false;
    const bool removed = removeFile(folder + "/settings.conf");
    removeFile(lockPathFor(folder + "/settings.conf"));
    ::rmdir(folder.c_str());
    return removed;
}

bool userSettingsReadable(const std::string& key) {
    const std::string file = settingsFile(key);
    std::string bytes;
    return file.empty() || !isUnreadable(readFile(file, kMaxFileSize, bytes));
}

std::string userSettingsLocation(const std::string& key) { return settingsFile(key); }

std::string userDataFolder(const std::string& key) { return settingsFolder(key); }

}  // namespace platform
