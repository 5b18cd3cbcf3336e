#pragma once
// A bounded decoder for Windows BMP files held in memory: 1, 4, 8, 16, 24 and
// 32 bits per pixel, uncompressed, RLE4/RLE8 and bit-field variants, bottom-up
// and top-down. Output is ARGB rows top down. 24-bit (and palette) pixels in
// the key colour 255,0,255 become transparent; 32-bit images keep their alpha
// channel unless it is all zero (then they are opaque).
#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedBmp {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;
};

/// Largest accepted image: width * height at most this many pixels, and each
/// side at most kMaxBmpSide.
constexpr int64_t kMaxBmpPixels = 16 * 1024 * 1024;
constexpr int32_t kMaxBmpSide = 32768;

/// False (and `out` empty) for anything that is not a complete, sane BMP.
/// `applyKeyColor` = false keeps 255,0,255 opaque. An image of more than
/// `maxPixels` pixels (at most kMaxBmpPixels) is refused before it is decoded.
bool decodeBmp(const uint8_t* data, size_t size, DecodedBmp& out, bool applyKeyColor = true,
               int64_t maxPixels = kMaxBmpPixels);

/// Encodes ARGB pixels (rows top down) as a bottom-up BMP: 24 bits, or 32
/// bits with a BITMAPV4 header when `withAlpha`.
std::vector<uint8_t> encodeBmp(int32_t width, int32_t height, const uint32_t* pixels, bool withAlpha);
