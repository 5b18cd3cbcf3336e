#pragma once
#include <filesystem>
#include <random>
#include <string>

#include "platform/Directory.h"

namespace programs_test {

/// A fresh folder under the system's temporary folder, removed with its
/// contents when the fixture goes.
class TempFolder {
public:
    TempFolder() {
        std::random_device device;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = base / ("tolvane-programs-" + std::to_string(device()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
                break;
            }
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder in the platform's own notation (no trailing separator).
    std::string path() const { return path_.make_preferred().string(); }
    /// A path inside the folder.
    std::string file(const std::string& name) const { return path() + platform::kPathSeparator + name; }

private:
    mutable std::filesystem::path path_;
};

inline std::string readAll(const std::string& path) {
    std::string bytes;
    platform::readFile(path, 64u << 20, bytes);
    return bytes;
}

inline bool writeAll(const std::string& path, const std::string& bytes) {
    return platform::writeFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace programs_test
