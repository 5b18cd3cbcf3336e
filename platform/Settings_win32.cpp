/*
 * Stores settings as string values in the registry under HKEY_CURRENT_USER, and finds the matching
 * folder in the application-data directory. Each call opens the key it needs and closes it again,
 * so no handle outlives a call. Reading asks for the size first and then fetches the data, while
 * writing treats each value separately, so one failure does not stop the rest.
 */
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/Settings.h"

namespace platform {

bool readUserSetting(const std::string& key, const std::string& name, std::string& value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches just type and size. The registry's size counts the terminating zero,
    // hence the limit of kMaxSettingLength + 1. REG_EXPAND_SZ text is returned with its
    // %variables% unexpanded.
    bool ok = RegQueryValueExA(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ) && size <= kMaxSettingLength + 1;
    std::string text;
    if (ok) {
        std::vector<char> buffer(size + 1, '\0');
        // In: the room available; out: the bytes stored. If the value has grown since the first
        // query, the call fails with ERROR_MORE_DATA and the read is reported as missing.
        DWORD got = size;
        ok = RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) ==
                 ERROR_SUCCESS &&
             got <= size;
        // The text ends at the first zero byte (the stored terminator or an
        // earlier one); the extra byte guarantees there is one.
        if (ok) text.assign(buffer.data());
    }
    RegCloseKey(handle);
    if (ok) value = text;
    return ok;
}

size_t writeUserSettings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
    size_t written = 0;
    // The key is created inside the loop, so an empty list creates nothing.
    for (const auto& entry : values) {
        HKEY handle = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &handle, nullptr) != ERROR_SUCCESS) {
            continue;
        }
        const std::string& text = entry.second;
        // The size includes the terminating zero, as REG_SZ data requires.
        if (RegSetValueExA(handle, entry.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS) {
            ++written;
        }
        RegCloseKey(handle);
    }
    return written;
}

bool deleteUserSettings(const std::string& key) {
    const LONG result = RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    // A key that does not exist counts as deleted, so repeated calls succeed.
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
        return true;
    }
    return false;
}

std::string userSettingsLocation(const std::string& key) { return "HKEY_CURRENT_USER\\" + key; }

std::string userDataFolder(const std::string& key) {
    char base[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK || base[0] == '\0')
        return std::string();
    const std::string below = keySubfolder(key, '\\');
    // A key with no usable part gives an empty answer, not the bare application-data folder.
    return below.empty() ? std::string() : std::string(base) + below;
}

}  // namespace platform
