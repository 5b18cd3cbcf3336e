#pragma once
// The few file-system services skin discovery and loading need.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skinfiles {

struct Entry {
    std::string name;
    bool isDirectory = false;
};

/// The entries of `folder` ("." and ".." included), in the order the system
/// returns them (sorted by name where that order is arbitrary). False when
/// the folder cannot be opened.
bool listFolder(const std::string& folder, std::vector<Entry>& entries);

/// The on-disk name of the file `name` in `folder`, matched without regard
/// to letter case as Windows does; empty when there is none.
std::string findFileNoCase(const std::string& folder, const std::string& name);

/// Reads a whole file of at most `maxSize` bytes; false when it cannot be
/// opened or read, or is larger.
bool readFile(const std::string& path, std::vector<uint8_t>& data, size_t maxSize);

bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace skinfiles
