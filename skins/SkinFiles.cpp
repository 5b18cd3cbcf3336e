/*
 * Compares names without regard to letter case and reads whole files into memory under a size
 * limit.
 */
#include "skins/SkinFiles.h"

#include <cstdio>

namespace skinfiles {

// Folds only the letters A to Z, independent of the locale; other bytes must match exactly.
bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& data, size_t maxSize) {
    data.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = true;
    uint8_t buffer[65536];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) {
            ok = !std::ferror(f);
            break;
        }
        // Checked before the block is added, so data never exceeds maxSize; a file of exactly that
        // size is accepted.
        if (data.size() + n > maxSize) {
            ok = false;
            break;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    std::fclose(f);
    // A partly read file is discarded. An empty file is a success with no data.
    if (!ok) data.clear();
    return ok;
}

}  // namespace skinfiles
