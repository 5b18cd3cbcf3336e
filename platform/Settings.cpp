/*
 * Converts settings between a name-to-value map and escaped text, and turns a settings key into a
 * folder path. Writing escapes backslashes and line breaks so that an entry stays on one line;
 * parsing undoes this while it looks for the separator. The functions work purely on their
 * arguments and touch neither files nor shared state.
 */
#include "platform/Settings.h"

namespace platform {
namespace {

void appendEscaped(std::string& out, const std::string& text, bool escapeEquals) {
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '=':
                // Just names need this: the parser takes later "=" signs as part of the value.
                if (escapeEquals) out += "\\=";
                else out += c;
                break;
            default: out += c;
        }
    }
}

char unescaped(char c) {
    switch (c) {
        case 'n': return '\n';
        case 'r': return '\r';
        default: return c;  // "\\", "\=" and anything unknown stand for themselves
    }
}

}  // namespace

std::string formatSettingsText(const std::map<std::string, std::string>& values) {
    std::string text = "# Per-user settings, one name=value per line\n";
    for (const auto& entry : values) {
        appendEscaped(text, entry.first, true);
        text += '=';
        appendEscaped(text, entry.second, false);
        text += '\n';
    }
    return text;
}

std::map<std::string, std::string> parseSettingsText(const char* data, size_t size) {
    std::map<std::string, std::string> values;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        size_t lineEnd = end;
        // A carriage return inside a value is stored as backslash and "r", so a raw one at the end
        // belongs to the line break.
        if (lineEnd > at && data[lineEnd - 1] == '\r') --lineEnd;  // a file edited on Windows
        if (lineEnd > at && data[at] != '#') {
            std::string name;
            std::string value;
            bool inValue = false;
            for (size_t i = at; i < lineEnd; ++i) {
                char c = data[i];
                // Decoded before the "=" test, so an escaped "=" stays in the name: a\=b=c gives
                // name "a=b" and value "c". A lone backslash at the line's end is kept.
                if (c == '\\' && i + 1 < lineEnd) {
                    c = unescaped(data[++i]);
                } else if (c == '=' && !inValue) {
                    inValue = true;
                    continue;
                }
                (inValue ? value : name) += c;
            }
            if (inValue && value.size() <= kMaxSettingLength) values[name] = value;
        }
        at = end + 1;
    }
    return values;
}

std::string keySubfolder(const std::string& key, char separator) {
    std::string folder;
    bool first = true;
    // Runs while at <= size; after the last part, end is the size and at becomes size + 1, which
    // ends the loop, for an empty key too.
    for (size_t at = 0; at <= key.size();) {
        size_t end = key.find_first_of("\\/", at);
        if (end == std::string::npos) end = key.size();
        const std::string part = key.substr(at, end - at);
        const bool skipRoot = first && part == "Software";
        first = false;
        if (!part.empty() && part != "." && part != ".." && !skipRoot) folder += separator + part;
        at = end + 1;
    }
    return folder;
}

}  // namespace platform
