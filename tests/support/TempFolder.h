#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
#include <filesystem>
#include <random>
#include <string>

#include "platform/Directory.h"

namespace testsupport {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tolvane-test-") {
        std::random_device device;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = base / (prefix + std::to_string(device()));
            if (std::filesystem::create_directory(candidate)) path_ = candidate;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder in the platform's own notation (no trailing separator).
    std::string path() const { return std::filesystem::path(path_).make_preferred().string(); }
    /// A path inside the folder.
    std::string file(const std::string& name) const { return path() + platform::kPathSeparator + name; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
