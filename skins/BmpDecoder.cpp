/*
 * Turns BMP bytes in memory into top-down 32-bit ARGB pixels, and writes such pixels back as a
 * BMP. Decoding first checks the header, then collects the channel masks or the palette, then
 * checks that the pixel data is long enough, and only then allocates the image. Run-length streams
 * are first expanded into palette indices and coloured afterwards, while uncompressed rows are
 * converted pixel by pixel. The output structure is cleared at the start and filled at the very
 * end, so each refusal in between leaves it empty. Nothing is kept between calls.
 */
#include "skins/BmpDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

// The little-endian readers assemble single bytes, so they work at unaligned addresses and on a
// host of either byte order. They check no bounds; the caller must have done so.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One channel described by a bit mask, scaled to 8 bits.
struct Channel {
    // Position of the lowest set bit and length of the run of ones above it. For mask 0x03E0 set()
    // finds shift 5 and bits 5.
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    void set(uint32_t m) {
        mask = m;
        shift = 0;
        bits = 0;
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    // A missing mask reads as 0, so a caller that wants opaque pixels must supply 255 for alpha
    // itself.
    uint32_t extract(uint32_t v) const {
        if (!mask || bits == 0) return 0;
        uint32_t x = (v & mask) >> shift;
        // Wider channels lose their low bits: 10 bits holding 1023 become 1023 >> 2 = 255.
        if (bits >= 8) return x >> (bits - 8);
        // Replicate the high bits into the low ones (5 bits: x << 3 | x >> 2).
        uint32_t out = 0;
        int filled = 0;
        // Appends the value to itself until at least 8 bits are there, then drops the surplus.
        // Five bits holding 16 give 16 << 5 | 16 = 528, and 528 >> 2 = 132; 31 gives exactly 255,
        // so full intensity stays full.
        while (filled < 8) {
            out = (out << bits) | x;
            filled += bits;
        }
        return out >> (filled - 8);
    }
};

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// True when the set bits form one unbroken run, or there are none. After the trailing zeros are
// shifted out, a run such as 0x1F plus 1 shares no bit with itself, while 0x05 and 0x06 share
// 0x04. Channel describes a mask by shift and length alone, so a mask with gaps would give wrong
// values.
bool contiguousMask(uint32_t m) {
    if (!m) return true;
    while (!(m & 1)) m >>= 1;
    return (m & (m + 1)) == 0;
}

// Expands an RLE8 or RLE4 stream into one palette index per pixel. False means that a delta or an
// absolute run is cut off by the end of the data.
bool decodeRle(const uint8_t* p, size_t size, int32_t width, int32_t height, int bpp,
               const std::vector<uint32_t>& palette, std::vector<uint8_t>& indices) {
    // Indices of a bottom-up image: row 0 is the bottom row. Pixels a stream
    // never reaches stay index 0.
    indices.assign(size_t(width) * size_t(height), 0);
    size_t i = 0;
    // 64-bit positions, because deltas and absolute runs can move x far beyond the row without
    // wrapping.
    int64_t x = 0, y = 0;
    // The single place that writes a pixel. Positions outside the image and indices outside the
    // palette are dropped, but x still advances, so the rest of the run keeps its place.
    auto put = [&](uint32_t index) {
        if (x < width && y < height && index < palette.size()) indices[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index);
        ++x;
    };
    while (i + 1 < size) {
        uint32_t count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            // In RLE4 the two halves of the value byte alternate, high half first: count 3 with
            // value 0x12 draws 1, 2, 1. The loop stops at the right edge, and the row changes only
            // through an end-of-line or delta code.
            for (uint32_t k = 0; k < count && x < width; ++k)
                put(bpp == 8 ? value : ((k & 1) ? (value & 0x0F) : (value >> 4)));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
            if (y >= height) return true;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (i + 1 >= size) return false;
            // A delta moves right and up in the image, since y counts from the bottom row; the
            // skipped pixels keep index 0.
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (y >= height) return true;
        } else {  // absolute run of `value` pixels, padded to 16 bits
            uint32_t n = value;
            // Five RLE4 pixels occupy (5 + 1) / 2 = 3 bytes, and the step below adds one padding
            // byte, making 4. The bounds check covers the pixel bytes without the padding, so a
            // last run that lacks it is still accepted.
            size_t bytes = bpp == 8 ? n : (n + 1) / 2;
            if (i + bytes > size) return false;
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t b = bpp == 8 ? p[i + k] : p[i + k / 2];
                put(bpp == 8 ? b : ((k & 1) ? (b & 0x0F) : (b >> 4)));
            }
            i += bytes + (bytes & 1);
        }
    }
    return true;  // a stream without an end marker keeps what it drew
}

}  // namespace

// The order of the checks matters: each read of the header relies on a size test made before it,
// and the pixel loops rely on the limits set here for sides, depth and row length.
bool decodeBmp(const uint8_t* data, size_t size, DecodedBmp& out, bool applyKeyColor, int64_t maxPixels) {
    out = DecodedBmp();
    // 14 bytes of file header plus 12 of the smallest info header must be there before any field
    // is read.
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
    uint32_t dataOffset = le32(data + 10);
    uint32_t headerSize = le32(data + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124)
        return false;
    if (size < 14 + size_t(headerSize)) return false;
    const uint8_t* h = data + 14;
    // Held in 64 bits so that negating the most negative 32-bit height cannot overflow.
    int64_t width, height;
    uint32_t planes, bpp, compression = 0, colorsUsed = 0;
    if (headerSize == 12) {
        // The core header's sides are unsigned 16-bit: always bottom-up.
        width = le16(h + 4);
        height = le16(h + 6);
        planes = le16(h + 8);
        bpp = le16(h + 10);
    } else {
        width = int32_t(le32(h + 4));
        height = int32_t(le32(h + 8));
        planes = le16(h + 12);
        bpp = le16(h + 14);
        compression = le32(h + 16);
        colorsUsed = le32(h + 32);
    }
    if (planes != 1) return false;
    // A negative height marks rows stored from the top; the sign is kept here and the rest works
    // with the positive height.
    bool topDown = height < 0;
    if (topDown) height = -height;
    // The sides are limited before they are multiplied. The caller's limit can only lower
    // kMaxBmpPixels, not raise it.
    if (width <= 0 || height <= 0 || width > kMaxBmpSide || height > kMaxBmpSide ||
        width * height > std::min<int64_t>(maxPixels, kMaxBmpPixels))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;

    // Compression 0 plain, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha.
    bool rle = compression == 1 || compression == 2;
    bool bitfields = compression == 3 || compression == 6;
    if (compression > 3 && compression != 6) return false;
    if (headerSize == 64 && compression != 0) return false;  // OS/2 variants differ here
    if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4)) return false;
    if (bitfields && bpp != 16 && bpp != 32) return false;
    if (rle && topDown) return false;

    Channel red, green, blue, alpha;
    bool alphaMask = false;
    size_t paletteStart = 14 + size_t(headerSize);
    if (bitfields) {
        uint32_t rm, gm, bm, am = 0;
        // Headers of 52 bytes and more hold the masks inside, at offset 40; with the 40-byte
        // header they follow it, so paletteStart moves past them.
        if (headerSize >= 52) {
            const uint8_t* m = h + 40;
            rm = le32(m);
            gm = le32(m + 4);
            bm = le32(m + 8);
            if (headerSize >= 56) {
                am = le32(m + 12);
            } else if (compression == 6) {
                // A header with three masks: the alpha mask follows it.
                if (size < paletteStart + 4) return false;
                am = le32(data + paletteStart);
                paletteStart += 4;
            }
        } else {
            size_t n = compression == 6 ? 16 : 12;
            if (size < paletteStart + n) return false;
            const uint8_t* m = data + paletteStart;
            rm = le32(m);
            gm = le32(m + 4);
            bm = le32(m + 8);
            if (compression == 6) am = le32(m + 12);
            paletteStart += n;
        }
        if (!contiguousMask(rm) || !contiguousMask(gm) || !contiguousMask(bm) || !contiguousMask(am)) return false;
        red.set(rm);
        green.set(gm);
        blue.set(bm);
        alpha.set(am);
        // Without an alpha mask the pixels are made opaque; with one, their alpha comes from the
        // file and the key colour is not applied.
        alphaMask = am != 0;
    } else if (bpp == 16) {
        // Default layout of 16-bit pixels: five bits per channel with the top bit ignored, so
        // 0x7FFF reads as opaque white.
        red.set(0x7C00);
        green.set(0x03E0);
        blue.set(0x001F);
    }

    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        uint32_t maxColors = 1u << bpp;
        // Zero means a full palette, and a count above the possible maximum is reduced to it: 300
        // colours at 8 bits become 256.
        uint32_t count = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
        // Palette entries are blue, green, red, with a fourth byte except under the 12-byte
        // header. That fourth byte is ignored and each entry is made opaque.
        size_t entry = headerSize == 12 ? 3 : 4;
        // A palette cut short by the pixel data or the end of the file keeps
        // the entries that are there; indices beyond it read as black.
        size_t limit = dataOffset > paletteStart ? dataOffset : size;
        if (limit > size) limit = size;
        for (uint32_t k = 0; k < count; ++k) {
            size_t at = paletteStart + k * entry;
            if (at + 3 > limit) break;
            palette.push_back(argb(255, data[at + 2], data[at + 1], data[at]));
        }
        if (palette.empty()) return false;
    }

    if (dataOffset < 14 + headerSize || dataOffset >= size) return false;
    const uint8_t* pix = data + dataOffset;
    size_t available = size - dataOffset;
    const int32_t w = int32_t(width), ht = int32_t(height);
    // Rows of an uncompressed image: the last one needs only its pixels, not
    // its padding. Checked before the image is allocated, so a short file
    // that declares a large image costs nothing.
    const size_t rowBytes = ((size_t(w) * bpp + 31) / 32) * 4;
    const size_t lastRow = (size_t(w) * bpp + 7) / 8;
    // Run-length data has no fixed length, so it is left to decodeRle, which checks its own reads.
    if (!rle && rowBytes * size_t(ht - 1) + lastRow > available) return false;
    std::vector<uint32_t> pixels(size_t(w) * size_t(ht));

    // Clears only the alpha byte, so opaque 0xFFFF00FF becomes 0x00FF00FF and other pixels pass
    // unchanged.
    auto keyed = [&](uint32_t p) {
        return applyKeyColor && (p & 0x00FFFFFFu) == 0x00FF00FFu ? (p & 0x00FFFFFFu) : p;
    };

    if (rle) {
        std::vector<uint8_t> indices;
        if (!decodeRle(pix, available, w, ht, int(bpp), palette, indices)) return false;
        for (int32_t y = 0; y < ht; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t index = indices[size_t(y) * size_t(w) + size_t(x)];
                uint32_t p = index < palette.size() ? palette[index] : 0xFF000000u;
                // Index row 0 is the bottom one, so the rows are flipped on the way into the
                // top-down output.
                pixels[size_t(ht - 1 - y) * size_t(w) + size_t(x)] = keyed(p);
            }
    } else {
        bool anyAlpha = false;
        for (int32_t row = 0; row < ht; ++row) {
            const uint8_t* r = pix + size_t(row) * rowBytes;
            int32_t y = topDown ? row : ht - 1 - row;
            uint32_t* dst = &pixels[size_t(y) * size_t(w)];
            for (int32_t x = 0; x < w; ++x) {
                uint32_t p;
                switch (bpp) {
                    case 1: {
                        // The leftmost pixel is in the highest bit: x = 0 reads bit 7, and x = 9
                        // reads bit 6 of the second byte.
                        uint32_t i = (r[x >> 3] >> (7 - (x & 7))) & 1;
                        p = keyed(i < palette.size() ? palette[i] : 0xFF000000u);
                        break;
                    }
                    case 4: {
                        uint32_t i = (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
                        p = keyed(i < palette.size() ? palette[i] : 0xFF000000u);
                        break;
                    }
                    case 8: {
                        uint32_t i = r[x];
                        p = keyed(i < palette.size() ? palette[i] : 0xFF000000u);
                        break;
                    }
                    case 16: {
                        uint32_t v = le16(r + 2 * x);
                        uint32_t a = alphaMask ? alpha.extract(v) : 255;
                        if (alphaMask && a) anyAlpha = true;
                        p = argb(a, red.extract(v), green.extract(v), blue.extract(v));
                        if (!alphaMask) p = keyed(p);
                        break;
                    }
                    case 24: {
                        const uint8_t* q = r + 3 * x;
                        p = keyed(argb(255, q[2], q[1], q[0]));
                        break;
                    }
                    default: {  // 32
                        uint32_t v = le32(r + 4 * x);
                        if (bitfields) {
                            uint32_t a = alphaMask ? alpha.extract(v) : 255;
                            p = argb(a, red.extract(v), green.extract(v), blue.extract(v));
                        } else {
                            p = v;  // B, G, R, A in memory is 0xAARRGGBB
                        }
                        // Noted over the whole image, because whether the alpha channel is in use
                        // can be decided only after the last pixel.
                        if ((p >> 24) != 0) anyAlpha = true;
                        break;
                    }
                }
                dst[x] = p;
            }
        }
        // Applies to plain 32-bit pixels and to those with an alpha mask. Without such a mask they
        // were already given alpha 255, and hasAlpha must stay false.
        if (bpp == 32 && !(bitfields && !alphaMask)) {
            // An alpha channel that is zero everywhere is unused: opaque.
            if (!anyAlpha)
                for (uint32_t& p : pixels) p |= 0xFF000000u;
            else
                out.hasAlpha = true;
        }
        if (bpp == 16 && alphaMask) {
            if (!anyAlpha)
                for (uint32_t& p : pixels) p |= 0xFF000000u;
            else
                out.hasAlpha = true;
        }
    }
    out.width = w;
    out.height = ht;
    out.bitsPerPixel = int32_t(bpp);
    out.pixels = std::move(pixels);
    return true;
}

// Returns an empty vector for a missing image or a side of zero or less. The pixel array must hold
// width * height values, which cannot be checked here.
std::vector<uint8_t> encodeBmp(int32_t width, int32_t height, const uint32_t* pixels, bool withAlpha) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || !pixels) return out;
    uint32_t bpp = withAlpha ? 32 : 24;
    uint32_t headerSize = withAlpha ? 108 : 40;
    size_t rowBytes = ((size_t(width) * bpp + 31) / 32) * 4;
    size_t offset = 14 + headerSize;
    // Filled with zeros, so row padding and the header fields not set below need no writing.
    out.assign(offset + rowBytes * size_t(height), 0);
    auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v); out[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (8 * k));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, uint32_t(offset));
    put32(14, headerSize);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, bpp);
    // Value 3 announces bit fields; the masks written at offset 54 are where decodeBmp looks for
    // them in a header of this size.
    put32(30, withAlpha ? 3 : 0);
    put32(34, uint32_t(rowBytes * size_t(height)));
    put32(38, 2835);
    put32(42, 2835);
    if (withAlpha) {
        put32(54, 0x00FF0000u);
        put32(58, 0x0000FF00u);
        put32(62, 0x000000FFu);
        put32(66, 0xFF000000u);
        put32(70, 0x73524742u);  // 'sRGB'
    }
    for (int32_t y = 0; y < height; ++y) {
        // A positive height means bottom-up storage, so the first source row goes to the end of
        // the file.
        uint8_t* row = &out[offset + size_t(height - 1 - y) * rowBytes];
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (withAlpha) {
                row[4 * x] = uint8_t(p);
                row[4 * x + 1] = uint8_t(p >> 8);
                row[4 * x + 2] = uint8_t(p >> 16);
                row[4 * x + 3] = uint8_t(p >> 24);
            } else {
                row[3 * x] = uint8_t(p);
                row[3 * x + 1] = uint8_t(p >> 8);
                row[3 * x + 2] = uint8_t(p >> 16);
            }
        }
    }
    return out;
}
