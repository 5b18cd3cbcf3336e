#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "skins/SkinFiles.h"

namespace skinfiles {

bool listFolder(const std::string& folder, std::vector<Entry>& entries) {
    entries.clear();
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    while (dirent* e = readdir(dir)) {
        Entry entry;
        entry.name = e->d_name;
        std::string full = folder;
        if (!full.empty() && full.back() != '/') full += '/';
        full += entry.name;
        struct stat st;
        entry.isDirectory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back(entry);
    }
    closedir(dir);
    // readdir's order depends on the file system; sorting keeps the skin list
    // (and so the skin menu) the same from run to run.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

std::string findFileNoCase(const std::string& folder, const std::string& name) {
    std::vector<Entry> entries;
    if (!listFolder(folder, entries)) return std::string();
    for (const Entry& e : entries)
        if (!e.isDirectory && e.name == name) return e.name;
    for (const Entry& e : entries)
        if (!e.isDirectory && equalsNoCase(e.name, name)) return e.name;
    return std::string();
}

}  // namespace skinfiles
