/*
 * Moves skins between their stored forms and a SkinPackage. A packed file is read whole into
 * memory, then handed to readPacked through a GzipMemorySource or, without the gzip signature, a
 * MemorySource; that one parser fills the name, the text and the bitmap records. A skin folder
 * fills the same fields from its text file and BMP files, under the same count and size limits.
 * The other way, serialise lays the package out as readPacked expects it, and writePackedSkin
 * compresses that and writes it to disk.
 */
#include "skins/SkinPackage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/Directory.h"
#include "skins/SkinLoader.h"

namespace {

// The packed reader runs over either gzip data or a plain byte array.
class Source {
public:
    virtual ~Source() = default;
    /// Reads up to n bytes; the count read.
    virtual size_t read(uint8_t* out, size_t n) = 0;
    // May still be false when the last byte has just been taken, so a loop on it must also check
    // the count of its next read.
    virtual bool eof() = 0;
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t read(uint8_t* out, size_t n) override {
        // pos_ never passes size_, so the subtraction cannot wrap.
        size_t got = std::min(n, size_ - pos_);
        // memcpy may not be given a null pointer even for zero bytes, and an empty vector's data()
        // can be null.
        if (got) std::memcpy(out, data_ + pos_, got);
        pos_ += got;
        // With 40 bytes held, a read of 40 leaves this false; the next read gets 0 and sets it.
        if (got < n) ended_ = true;
        return got;
    }
    // Like gzeof: true once a read has tried to go past the end.
    bool eof() override { return ended_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ended_ = false;
};

// The contents of a gzip file already in memory (the file is read through
// the platform's file services, so every path works and a pipe is refused);
// data without the gzip signature is taken as it is, as gzread does.
class GzipMemorySource : public Source {
public:
    GzipMemorySource(const uint8_t* data, size_t size) {
        // The bytes are not copied, so they must outlive this object. The cast only suits zlib's
        // non-const field; inflate does not write to its input.
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(std::min<size_t>(size, 0xffffffffu));
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its
        // own.
        ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipMemorySource() override {
        if (ready_) inflateEnd(&stream_);
    }
    // A copy would share zlib's internal state, and both destructors would then free it.
    GzipMemorySource(const GzipMemorySource&) = delete;
    GzipMemorySource& operator=(const GzipMemorySource&) = delete;

    size_t read(uint8_t* out, size_t n) override {
        size_t total = 0;
        while (total < n && ready_ && !ended_) {
            const uInt chunk = uInt(std::min<size_t>(n - total, 1u << 20));
            stream_.next_out = out + total;
            stream_.avail_out = chunk;
            // Once the input has run out, inflate can make no progress and returns Z_BUF_ERROR, so
            // the loop cannot spin.
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // Counted before the status is looked at, so bytes produced by the call that ends or
            // fails still reach the caller.
            total += chunk - stream_.avail_out;
            // inflateReset keeps the input position, so the next turn decodes the following
            // member. Trailing bytes that are no gzip member make that inflate fail, which ends
            // the stream.
            if (status == Z_STREAM_END) {
                // Concatenated members read as one stream.
                if (stream_.avail_in == 0 || inflateReset(&stream_) != Z_OK) ended_ = true;
            } else if (status != Z_OK) {
                ended_ = true;  // damaged or cut short: what came before stays
            }
        }
        if (total < n) ended_ = true;
        return total;
    }
    bool eof() override { return ended_ || !ready_; }

private:
    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
};

bool isGzip(const std::vector<uint8_t>& bytes) { return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b; }

// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
// shifted into the sign bit.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A 28-byte name field: up to its first NUL, at most 27 characters.
std::string nameField(const uint8_t* p) {
    size_t n = 0;
    while (n < SkinPackage::kMaxName && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads exactly n bytes into `out` in chunks, so that a declared size larger
// than the stream costs only what the stream holds; the rest is zero-filled.
size_t readBlock(Source& src, std::vector<uint8_t>& out, size_t n) {
    out.clear();
    size_t total = 0;
    const size_t chunk = 1u << 16;
    while (total < n) {
        size_t want = std::min(chunk, n - total);
        out.resize(total + want);
        size_t got = src.read(out.data() + total, want);
        total += got;
        if (got < want) break;
    }
    // A block cut short still has its declared size. readPacked ignores the returned count, so it
    // keeps such a record with a tail of zeros.
    out.resize(n, 0);
    return total;
}

bool readPacked(Source& src, SkinPackage& pkg) {
    // Tag (4), name (28), info tag (4) and text size (4). Neither tag is compared here.
    uint8_t header[40];
    // A short read leaves the rest of the buffer as it was, so the fields of a header cut short
    // read as zeros.
    std::memset(header, 0, sizeof header);
    src.read(header, sizeof header);
    pkg.name = nameField(header + 4);
    uint32_t textSize = le32(header + 36);
    if (textSize > SkinPackage::kMaxTextSize) return false;
    std::vector<uint8_t> text;
    readBlock(src, text, textSize);
    pkg.text.assign(text.begin(), text.end());
    // Counts the text and the records, not the 40-byte header; 64 bits wide so that adding a
    // 32-bit size cannot wrap.
    uint64_t total = textSize;
    while (!src.eof()) {
        uint8_t tag[4];
        // The usual end of the list: after the last record a MemorySource is not yet at eof, and
        // this read gets 0 bytes.
        if (src.read(tag, 4) != 4 || std::memcmp(tag, "Bmp ", 4) != 0) break;
        uint8_t rest[32];
        std::memset(rest, 0, sizeof rest);
        src.read(rest, sizeof rest);
        uint32_t m = le32(rest + 28);
        // A record beyond the limits ends the list; the records before stay.
        const uint64_t cost = uint64_t(SkinPackage::kRecordHeader) + m;
        // Checked before any data is read. With no text, three records of 64 MiB cost 201326700
        // bytes with their headers; a fourth would make 268435600, over the limit of 268435456,
        // and is left out.
        if (m > SkinPackage::kMaxBitmapSize || total + cost > SkinPackage::kMaxTotalSize ||
            pkg.bitmaps.size() >= SkinPackage::kMaxBitmaps)
            break;
        total += cost;
        SkinBitmapRecord record;
        record.name = nameField(rest);
        readBlock(src, record.data, m);
        pkg.bitmaps.push_back(std::move(record));
    }
    return true;
}

void putName(std::vector<uint8_t>& out, const std::string& name) {
    uint8_t field[SkinPackage::kNameField] = {0};
    // At most 27 characters go into the zeroed 28-byte field, so it always ends in a NUL.
    std::memcpy(field, name.data(), std::min(name.size(), SkinPackage::kMaxName));
    out.insert(out.end(), field, field + sizeof field);
}

// Lowest byte first, as le32 reads it: 256 becomes 0, 1, 0, 0.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

std::string lastPart(const std::string& path) {
    size_t cut = path.find_last_of(skinPathSeparator());
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool SkinPackage::readPackedSkin(const std::string& path) {
    if (path.empty()) return false;
    std::vector<uint8_t> bytes;
    // This bounds the file as stored; what it unpacks to is bounded separately in readPacked.
    if (platform::readFile(path, size_t(kMaxTotalSize + kMaxPackedOverhead), bytes) != platform::ReadFileResult::ok) return false;
    if (!isGzip(bytes)) return readPackedData(bytes.data(), bytes.size());
    GzipMemorySource src(bytes.data(), bytes.size());
    return readPacked(src, *this);
}

bool SkinPackage::readPackedData(const uint8_t* data, size_t size) {
    if (!data) return false;
    MemorySource src(data, size);
    return readPacked(src, *this);
}

bool SkinPackage::readSkinFolder(const std::string& folder) {
    if (folder.empty()) return false;
    const char sep = skinPathSeparator();
    size_t cut = folder.find_last_of(sep);
    name = (cut == std::string::npos ? folder : folder.substr(cut)).substr(0, kMaxName);
    std::string textName = platform::findFileIgnoringCase(folder, "skin.txt");
    if (textName.empty()) return false;
    std::string bytes;
    if (platform::readFile(folder + sep + textName, kMaxTextSize, bytes) != platform::ReadFileResult::ok) return false;
    text = bytes;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listEntries(folder, entries)) return false;
    bool found = false;
    uint64_t total = bytes.size();
    for (const platform::DirectoryEntry& e : entries) {
        if (e.isDirectory || !platform::endsWithIgnoringCase(e.name, ".bmp")) continue;
        // Set before the limits and the read, so the result tells that a BMP file was listed, not
        // that one was loaded.
        found = true;
        // The same bounds as a packed skin: further files are not read.
        if (bitmaps.size() >= kMaxBitmaps || total + kRecordHeader >= kMaxTotalSize) continue;
        // The check above leaves total + kRecordHeader below the limit, so this cannot wrap: with
        // 1036 bytes left, a file may have 1000.
        const size_t room = size_t(std::min<uint64_t>(kMaxBitmapSize, kMaxTotalSize - total - kRecordHeader));
        // A file that cannot be read or is too large is skipped and costs nothing.
        if (readSkinBitmapFile(folder + sep + e.name, room)) total += kRecordHeader + bitmaps.back().data.size();
    }
    return found;
}

bool SkinPackage::readSkinBitmapFile(const std::string& path, size_t maxSize) {
    std::string file = lastPart(path);
    SkinBitmapRecord record;
    record.name = file.substr(0, std::min(file.find('.'), kMaxName));
    if (platform::readFile(path, std::min<size_t>(maxSize, kMaxBitmapSize), record.data) != platform::ReadFileResult::ok)
        return false;
    bitmaps.push_back(std::move(record));
    return true;
}

// The reference points into this package, so it must not be used after the package is gone or its
// bitmaps have changed. A record without data looks the same as a missing one.
const std::vector<uint8_t>& SkinPackage::findBitmap(const std::string& bitmapName) const {
    for (const SkinBitmapRecord& r : bitmaps)
        if (r.name == bitmapName) return r.data;
    return missing;
}

std::vector<uint8_t> SkinPackage::serialise() const {
    std::vector<uint8_t> out;
    out.insert(out.end(), tag, tag + 4);
    putName(out, name);
    out.insert(out.end(), infoTag, infoTag + 4);
    put32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    for (const SkinBitmapRecord& r : bitmaps) {
        out.insert(out.end(), r.tag, r.tag + 4);
        putName(out, r.name);
        put32(out, uint32_t(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

bool writePackedSkin(const SkinPackage& package, const std::string& path) {
    const std::vector<uint8_t> bytes = package.serialise();
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // With room for deflateBound's worst case, a single Z_FINISH call can complete the stream, so
    // any status but Z_STREAM_END counts as failure.
    std::vector<uint8_t> packed(deflateBound(&stream, uLong(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = packed.data();
    stream.avail_out = uInt(packed.size());
    const bool ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return ok && platform::writeFileAtomically(path, packed.data(), packed.size());
}
