#pragma once
// Small helpers for the skin tests: a scratch folder and file writers.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "skins/BmpDecoder.h"
#include "skins/SkinLoader.h"

namespace skintest {

/// A fresh, empty folder under the build tree (removed again at the end).
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) {
        path_ = std::filesystem::path(TOLVANE_BINARY_DIR) / "test-scratch" / name;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    /// The folder in the skin code's own notation, ending in a separator.
    std::string str() const { return path_.string() + skinPathSeparator(); }
    std::filesystem::path path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.string().c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    writeFile(p, std::string(bytes.begin(), bytes.end()));
}

inline void writeGzip(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    gzFile f = gzopen(p.string().c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) gzwrite(f, bytes.data(), unsigned(bytes.size()));
    gzclose(f);
}

/// A w x h 24-bit BMP filled with one colour.
inline std::vector<uint8_t> solidBmp(int w, int h, uint32_t argb) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), argb);
    return encodeBmp(w, h, px.data(), false);
}

}  // namespace skintest
