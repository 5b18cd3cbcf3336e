/*
 * Splits an index text into category and name pairs in file order, dropping lines it cannot use
 * without failing the whole text.
 */
#include "plugin/ProgramIndex.h"

namespace programindex {

namespace {

bool usable(const std::string& text) {
    if (text.empty() || text.size() > kMaxTextLength) return false;
    // Compared as unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters
    // where char is signed.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

}  // namespace

std::vector<ProgramIndexEntry> parse(const char* data, size_t size) {
    std::vector<ProgramIndexEntry> entries;
    if (!data || size > kMaxFileSize) return entries;
    size_t at = 0;
    while (at < size && entries.size() < kMaxEntries) {
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        std::string line(data + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // Splits at the first tab only; a second one stays in the name, which `usable` then
        // refuses.
        ProgramIndexEntry entry{line.substr(0, tab), line.substr(tab + 1)};
        if (usable(entry.category) && usable(entry.name)) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace programindex
