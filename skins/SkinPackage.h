#pragma once
// The in-memory form of a skin (packed file or skin folder), built for one
// load and discarded after it.
#include <cstdint>
#include <string>
#include <vector>

struct SkinBitmapRecord {
    char tag[4] = {'B', 'm', 'p', ' '};
    std::string name;  ///< at most 27 characters
    std::vector<uint8_t> data;
    uint32_t size() const { return uint32_t(data.size()); }
};

class SkinPackage {
public:
    /// Field widths of the packed format.
    static constexpr size_t kNameField = 28;
    static constexpr size_t kMaxName = kNameField - 1;
    /// Upper bounds for what a packed skin may declare; larger counts end the
    /// read (the records before stay), so hostile sizes cannot exhaust memory.
    static constexpr uint32_t kMaxTextSize = 1u << 20;
    static constexpr uint32_t kMaxBitmapSize = 64u << 20;
    static constexpr uint64_t kMaxTotalSize = 256u << 20;
    /// What a packed file may hold beyond kMaxTotalSize (gzip's framing, data
    /// that does not compress); a larger file is not read.
    static constexpr uint64_t kMaxPackedOverhead = 1u << 20;
    /// Most bitmap records one skin holds (packed or folder); further ones
    /// are not read.
    static constexpr size_t kMaxBitmaps = 1024;
    /// Bytes a record takes ahead of its data (tag, name, size), counted
    /// against kMaxTotalSize so that endless empty records end too.
    static constexpr uint32_t kRecordHeader = 36;

    /// Reads a packed skin file through zlib's gzip reader (also plain files).
    bool readPackedSkin(const std::string& path);
    /// Parses an uncompressed packed stream held in memory.
    bool readPackedData(const uint8_t* data, size_t size);
    /// Reads a skin folder: its skin text file and every *.bmp file.
    bool readSkinFolder(const std::string& folder);
    /// Appends one record for the BMP file at `path`; false when unreadable
    /// or larger than `maxSize` bytes.
    bool readSkinBitmapFile(const std::string& path, size_t maxSize = kMaxBitmapSize);

    /// The data of the first record named `name` (whole name, case-sensitive),
    /// or the empty `missing` array.
    const std::vector<uint8_t>& findBitmap(const std::string& name) const;

    /// Serialises the package in the packed format (uncompressed).
    std::vector<uint8_t> serialise() const;

    char tag[4] = {'S', 'k', 'i', 'n'};
    std::string name;
    char infoTag[4] = {'I', 'n', 'f', 'o'};
    std::string text;
    uint32_t textSize() const { return uint32_t(text.size()); }
    std::vector<SkinBitmapRecord> bitmaps;
    const std::vector<uint8_t> missing{};
};

/// Writes a package as a gzip-compressed packed skin file.
bool writePackedSkin(const SkinPackage& package, const std::string& path);
