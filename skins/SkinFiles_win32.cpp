/*
 * Lists folders and looks up file names through the Windows search functions, using their ANSI
 * forms.
 */
#include <windows.h>

#include "skins/SkinFiles.h"

namespace skinfiles {

bool listFolder(const std::string& folder, std::vector<Entry>& entries) {
    entries.clear();
    std::string pattern = folder;
    // The separator is added only where needed. An empty folder leaves the bare pattern "*", which
    // searches the current directory.
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += "*";
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        Entry e;
        e.name = data.cFileName;
        e.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(e);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return true;
}

// Needs no comparison of its own, as the Windows search ignores case. A directory of that name
// counts as not found.
std::string findFileNoCase(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(path.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    // The result was already copied into data, so the handle can be closed before it is used.
    FindClose(h);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::string();
    return data.cFileName;  // the name as stored on disk
}

}  // namespace skinfiles
