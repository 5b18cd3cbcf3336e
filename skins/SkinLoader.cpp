/*
 * Finds skins on disk and turns a chosen one into bitmaps and colours. The scan lists two kinds of
 * path, a packed .psk file or the skin.txt inside a folder, and the path's ending later decides
 * how it is opened. Loading reads the skin into a temporary package, then parses its text line by
 * line, taking pictures from the package and putting the results into the caller's resources. The
 * display name comes from the path alone.
 */
#include "skins/SkinLoader.h"

#include <climits>

#include "platform/Directory.h"
#include "skins/SkinPackage.h"
#include "skins/SkinResources.h"

char skinPathSeparator() { return platform::kPathSeparator; }

// Appends to `list` without clearing it. `skinsFolder` must end in a separator, since entry names
// are joined straight on to it.
void findSkins(const std::string& skinsFolder, std::vector<std::string>& list) {
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listEntries(skinsFolder, entries)) return;
    const char sep = skinPathSeparator();
    for (const platform::DirectoryEntry& e : entries) {
        if (e.isDirectory) {
            std::string found = platform::findFileIgnoringCase(skinsFolder + e.name, "skin.txt");
            if (!found.empty()) list.push_back(skinsFolder + e.name + sep + found);
        } else {
            // The test starts at the first dot and minds letter case: "blue.psk" is listed,
            // "blue.v2.psk" and "blue.PSK" are not.
            size_t dot = e.name.find('.');
            if (dot != std::string::npos && e.name.compare(dot + 1, std::string::npos, "psk") == 0)
                list.push_back(skinsFolder + e.name);
        }
    }
}

bool isPackedSkin(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot != std::string::npos && path.compare(dot, std::string::npos, ".psk") == 0;
}

bool loadSkin(SkinResources& target, const std::string& path) {
    SkinPackage package;
    bool ok;
    if (isPackedSkin(path)) {
        ok = package.readPackedSkin(path);
    } else {
        size_t cut = path.find_last_of(skinPathSeparator());
        ok = package.readSkinFolder(cut == std::string::npos ? std::string() : path.substr(0, cut));
    }
    // `target` is untouched up to here, so a skin that cannot be read leaves the resources as they
    // were.
    if (!ok) return false;
    parseSkinText(package.text.data(), package.text.size(), package, target);
    return true;
}

unsigned long parseUnsignedBase0(const char* s, size_t size) {
    // The rules of strtoul(s, 0, 0) for a 32-bit unsigned long, so that both
    // builds read a colour the same way.
    size_t i = 0;
    auto at = [&](size_t k) { return k < size ? s[k] : '\0'; };
    while (i < size && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    unsigned base = 10;
    if (at(i) == '0') {
        char x = at(i + 1);
        char d = at(i + 2);
        bool hexDigit = (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
        // The prefix counts only with a hex digit behind it: "0x1F" is 31, whereas "0xg" is read
        // as octal, stops at the x and gives 0.
        if ((x == 'x' || x == 'X') && hexDigit) {
            base = 16;
            i += 2;
        } else {
            base = 8;
        }
    }
    uint64_t value = 0;
    bool overflow = false, any = false;
    for (; i < size; ++i) {
        char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        if (digit >= base) break;
        any = true;
        value = value * base + digit;
        // Clamping keeps the next multiplication within 64 bits however many digits follow.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (!any) return 0;
    // Tested before the sign, so too large a number gives the maximum even after a minus; "-1"
    // wraps to 0xFFFFFFFF below.
    if (overflow) return 0xFFFFFFFFul;
    uint32_t v = uint32_t(value);
    if (negative) v = uint32_t(0u - v);
    return v;
}

void parseSkinText(const char* text, size_t size, const SkinPackage& package, SkinResources& target,
                   int64_t maxPixels) {
    if (!text) return;
    const size_t kMaxLine = 254;
    // One allowance for the whole skin: every picture accepted lowers what is left for later
    // lines.
    int64_t pixelBudget = maxPixels;
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        std::string line(text + pos, end - pos);
        pos = end + 1;
        // A longer line ends the text; the lines before it stay in effect.
        size_t length = line.size();
        if (length && line[length - 1] == '\r') --length;
        if (length > kMaxLine) break;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        // The dot is sought in the whole line, key included. "bg=back.bmp" makes bitmap "bg" from
        // the record "back"; without "bmp" after the first dot the line is a colour.
        size_t dot = line.find('.');
        bool bitmapLine = dot != std::string::npos && line.compare(dot + 1, 3, "bmp") == 0;
        if (bitmapLine) {
            std::string name = value.substr(0, value.find('.'));
            const std::vector<uint8_t>& data = package.findBitmap(name);
            if (target.findBitmap(key)) continue;  // the first definition wins
            auto* bitmap = new SkinBitmap();
            if (pixelBudget > 0 && bitmap->loadBmp(data.data(), data.size(), pixelBudget)) {
                // A 100 by 50 picture costs 5000 pixels, and its double-size version, if taken,
                // another 20000.
                pixelBudget -= int64_t(bitmap->getWidth()) * bitmap->getHeight();
                // The same picture at twice the resolution, for the zoomed
                // editor: a record named like the bitmap with "@2x" after
                // it. One of another size is not taken (the 1x one is drawn
                // up instead).
                const std::vector<uint8_t>& fine = package.findBitmap(name + kHighResolutionSuffix);
                SkinBitmap twice;
                if (!fine.empty() && pixelBudget > 0 && twice.loadBmp(fine.data(), fine.size(), pixelBudget) &&
                    bitmap->setHighResolutionImage(twice.getWidth(), twice.getHeight(), twice.pixels()))
                    pixelBudget -= int64_t(twice.getWidth()) * twice.getHeight();
            }
            // Inserted even when loading failed or the allowance was spent.
            target.insertBitmap(key, bitmap);
        } else {
            // "0x1A2B3C" gives red 26, green 43, blue 60; a value without digits gives black.
            unsigned long v = parseUnsignedBase0(value.data(), value.size());
            CColor c;
            c.red = uint8_t((v >> 16) & 0xFF);
            c.green = uint8_t((v >> 8) & 0xFF);
            c.blue = uint8_t(v & 0xFF);
            target.insertColor(key, c);
        }
    }
}

std::string skinDisplayName(const std::string& path) {
    const char sep = skinPathSeparator();
    std::string name;
    if (isPackedSkin(path)) {
        size_t cut = path.find_last_of(sep);
        name = cut == std::string::npos ? path : path.substr(cut + 1);
        name = name.substr(0, name.find('.'));
    } else {
        // A folder skin is named after its folder, as "Blue" for "skins/Blue/skin.txt" where the
        // separator is "/"; a path without a separator gives an empty name.
        size_t cut = path.find_last_of(sep);
        std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
        size_t cut2 = folder.find_last_of(sep);
        name = cut2 == std::string::npos ? folder : folder.substr(cut2 + 1);
    }
    if (name.size() > 255) name.resize(255);
    return name;
}
