/*
 * Splits path text, compares and sorts names by ASCII case, and does the parts of file reading and
 * writing that need no system calls of their own. Both readFile overloads go through one bounded
 * loop, which gets its stream from the per-OS openRegularFile and closes it itself.
 * writeFileIfChanged uses that same read to decide whether writeFileAtomically has to run.
 */
#include "platform/Directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

const char* const kNotRegularFileReason = "It is not a regular file (a folder, a pipe or a device).";
const char* const kLinkNotToFileReason = "It is a link that does not lead to a regular file.";

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t lastSeparator(const std::string& path) {
    // `i` stays one past the index being tested, so the unsigned counter stops at 0 without
    // wrapping; an empty path gives npos.
    for (size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1])) return i - 1;
    }
    return std::string::npos;
}

}  // namespace

bool isPathSeparator(char c) {
    return c == '/' || (kWindows && c == '\\');
}

std::string folderOfPath(const std::string& path) {
    const size_t at = lastSeparator(path);
    // A trailing separator counts as the last one: "a/b/" gives "a/b", and "/a" gives an empty
    // string.
    return at == std::string::npos ? path : path.substr(0, at);
}

std::string nameFromPath(const std::string& path) {
    const size_t at = lastSeparator(path);
    std::string name = at == std::string::npos ? path : path.substr(at + 1);
    // Searched after the folder is cut off, so a dot in a folder name is not taken for an
    // extension. ".fxp" gives an empty name.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // With equal sizes the suffix starts at offset 0, so the test covers the whole text.
    return a.size() == b.size() && endsWithIgnoringCase(a, b);
}

bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
    if (tail.size() > text.size()) return false;
    const size_t offset = text.size() - tail.size();
    for (size_t i = 0; i < tail.size(); ++i) {
        if (lowerAscii(text[offset + i]) != lowerAscii(tail[i])) return false;
    }
    return true;
}

void sortNamesIgnoringCase(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const char x = lowerAscii(a[i]);
            const char y = lowerAscii(b[i]);
            // Compared as unsigned because the signedness of char varies by platform; UTF-8 bytes
            // from 0x80 up thus sort after ASCII everywhere.
            if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;  // names that differ only in case: a stable, total order
    });
}

namespace {

template <typename Bytes>
ReadFileResult readBounded(const std::string& path, size_t maxBytes, Bytes& bytes) {
    bytes.clear();
    ReadFileResult opened = ReadFileResult::ok;
    std::FILE* file = openRegularFile(path, opened);
    if (file == nullptr) return opened;
    // Read in pieces instead of trusting a size query: the file may change
    // under us, and the bound must hold whatever it says.
    Bytes data;
    char buffer[65536];
    ReadFileResult result = ReadFileResult::ok;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got > 0) {
            // Checked before the insert, so `data` never holds more than the bound: with maxBytes
            // 100000, pieces of 65536 and 34465 make 100001 and end in tooLarge.
            if (data.size() + got > maxBytes) {
                result = ReadFileResult::tooLarge;
                break;
            }
            data.insert(data.end(), buffer, buffer + got);
        }
        // A short count means end of file or an error, which only ferror tells apart. A file of
        // exactly 65536 bytes takes a second read that returns 0.
        if (got < sizeof buffer) {
            if (std::ferror(file)) result = ReadFileResult::cannotOpen;
            break;
        }
    }
    std::fclose(file);
    // The caller's buffer is filled only here, so a read that fails midway leaves it empty.
    if (result == ReadFileResult::ok) bytes.swap(data);
    return result;
}

}  // namespace

ReadFileResult readFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    return readBounded(path, maxBytes, bytes);
}

ReadFileResult readFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    return readBounded(path, maxBytes, bytes);
}

bool writeFileIfChanged(const std::string& path, const void* data, size_t size, std::string* reason) {
    std::string existing;
    // `size` serves as the read bound, so a longer file stops as tooLarge and counts as changed.
    // Any failed read also goes on to the write, which then supplies the reason if it is refused.
    if (readFile(path, size, existing) == ReadFileResult::ok && existing.size() == size &&
        (size == 0 || std::memcmp(existing.data(), data, size) == 0)) {
        return true;
    }
    return writeFileAtomically(path, data, size, reason);
}

}  // namespace platform
