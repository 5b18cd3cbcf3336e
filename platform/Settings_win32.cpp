/*
 * Stores a user's settings as registry strings under HKEY_CURRENT_USER and finds the user's data
 * and documents folders. Text arrives and leaves as UTF-8; widen converts it for the system calls
 * and narrow converts the results back. Each registry handle is closed in the function, or the
 * loop pass, that opened it. Failures show up as false, a lower count or an empty string.
 */
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/Settings.h"
#include "platform/Utf16_win32.h"

namespace platform {
namespace {
using win32::narrow;
using win32::widen;
}  // namespace

// `value` is assigned only on success, so whatever the caller put there survives a missing key, a
// wrong type or an overlong text.
bool readUserSetting(const std::string& key, const std::string& name, std::string& value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    const std::wstring wideName = widen(name);
    DWORD type = 0;
    DWORD size = 0;
    // The bound counts characters, as the text will (sizes here are bytes).
    bool ok = RegQueryValueExW(handle, wideName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ) && size <= (kMaxSettingLength + 1) * sizeof(wchar_t);
    std::wstring text;
    if (ok) {
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        // Passed in as the room available and returned as the bytes read. A value that grew since
        // the first query makes the second one fail instead of being read in part.
        DWORD got = size;
        ok = RegQueryValueExW(handle, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                              &got) == ERROR_SUCCESS &&
             got <= size;
        // The text ends at the first zero character (the stored terminator or
        // an earlier one); the extra character guarantees there is one.
        if (ok) text.assign(buffer.data());
    }
    RegCloseKey(handle);
    if (ok) value = narrow(text);
    return ok;
}

// An entry that fails is skipped and the rest are still tried, so a result below values.size()
// means a partial write.
size_t writeUserSettings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
    size_t written = 0;
    const std::wstring wideKey = widen(key);
    for (const auto& entry : values) {
        HKEY handle = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, wideKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &handle, nullptr) != ERROR_SUCCESS) {
            continue;
        }
        const std::wstring text = widen(entry.second);
        // The byte count includes the terminator, as REG_SZ data should: "abc" is stored as (3 +
        // 1) * 2 = 8 bytes.
        if (RegSetValueExW(handle, widen(entry.first).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS) {
            ++written;
        }
        RegCloseKey(handle);
    }
    return written;
}

bool userSettingsReadable(const std::string&) { return true; }  // the registry has no file to lose

bool deleteUserSettings(const std::string& key) {
    const std::wstring wideKey = widen(key);
    const LONG result = RegDeleteTreeW(HKEY_CURRENT_USER, wideKey.c_str());
    // A key that is already absent counts as deleted, so repeating the call still succeeds.
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyW(HKEY_CURRENT_USER, wideKey.c_str());
        return true;
    }
    return false;
}

std::string userSettingsLocation(const std::string& key) { return "HKEY_CURRENT_USER\\" + key; }

std::string userDataFolder(const std::string& key) {
    wchar_t base[MAX_PATH] = {};
    // Comparing with S_OK also refuses S_FALSE, which reports a valid folder id whose folder does
    // not exist.
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK || base[0] == L'\0')
        return std::string();
    const std::string below = keySubfolder(key, '\\');
    // Without a subfolder the answer is empty, not the bare application-data folder shared with
    // other programs.
    return below.empty() ? std::string() : narrow(base) + below;
}

std::string userDocumentsFolder() {
    wchar_t base[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK || base[0] == L'\0')
        return std::string();
    return narrow(base);
}

}  // namespace platform
