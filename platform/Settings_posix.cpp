#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/Directory.h"
#include "platform/FileLock.h"
#include "platform/Settings.h"

namespace platform {
namespace {

constexpr size_t kMaxFileSize = 1 << 20;

std::string homeFolder() {
    const char* home = ::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home == nullptr || home[0] != '/' ? std::string() : std::string(home);
}

std::string configHome() {
    // XDG: a relative XDG_CONFIG_HOME is invalid and is ignored.
    const char* xdg = ::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config";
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

std::string userDocumentsFolder() {
    const std::string home = homeFolder();
    if (home.empty()) return std::string();
    // The desktop's own name for it (a translated "Dokumente"), as
    //   XDG_DOCUMENTS_DIR="$HOME/Documents"
    // in user-dirs.dirs; only "$HOME/..." or an absolute path is taken.
    const std::string config = configHome();
    std::string text;
    if (!config.empty() && readFile(config + "/user-dirs.dirs", 64 * 1024, text) == ReadFileResult::ok) {
        static const std::string kKey = "XDG_DOCUMENTS_DIR=\"";
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.compare(0, kKey.size(), kKey) != 0) continue;
            const size_t close = line.find('"', kKey.size());
            if (close == std::string::npos) continue;
            std::string value = line.substr(kKey.size(), close - kKey.size());
            if (value == "$HOME") return home;  // the desktop has none: the home folder
            if (value.compare(0, 6, "$HOME/") == 0) value = home + value.substr(5);
            if (!value.empty() && value[0] == '/' && value.find("/../") == std::string::npos &&
                value.find('\\') == std::string::npos)
                return value;
        }
    }
    return home + "/Documents";
}

}  // namespace platform
