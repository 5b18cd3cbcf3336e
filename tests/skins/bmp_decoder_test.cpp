// The in-memory BMP decoder: agreement with ImageMagick's decode on a table
// of variants, key colour and alpha rules, and refusal of hostile input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "skins/BmpDecoder.h"
#include "skins/SkinResources.h"

namespace {

std::vector<uint8_t> readFixture(const std::string& name) {
    std::string path = std::string(TOLVANE_SOURCE_DIR) + "/tests/skins/data/" + name;
    std::vector<uint8_t> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A file header and a Windows info header (headerSize 40 or more) followed by
// `extra` zero bytes, pixel data at `pixelOffset`.
std::vector<uint8_t> infoHeader(uint32_t headerSize, int32_t width, int32_t height, uint8_t bpp, uint32_t compression,
                                uint32_t pixelOffset, size_t extra) {
    std::vector<uint8_t> b(14 + headerSize + extra, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, pixelOffset);
    put32(b, 14, headerSize);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = bpp;
    put32(b, 30, compression);
    return b;
}

// Rewrites an uncompressed bottom-up BMP as the equivalent top-down one.
std::vector<uint8_t> topDown(const std::vector<uint8_t>& bmp) {
    std::vector<uint8_t> out = bmp;
    int32_t width = int32_t(get32(bmp, 18)), height = int32_t(get32(bmp, 22));
    uint32_t bpp = uint32_t(bmp[28]) | uint32_t(bmp[29]) << 8;
    size_t offset = get32(bmp, 10), row = ((size_t(width) * bpp + 31) / 32) * 4;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&out[offset + size_t(y) * row], &bmp[offset + size_t(height - 1 - y) * row], row);
    put32(out, 22, uint32_t(-height));
    return out;
}

void expectMatchesReference(const std::vector<uint8_t>& bmp, const std::string& reference, const char* what) {
    std::vector<uint8_t> rgba = readFixture(reference);
    DecodedBmp img;
    ASSERT_TRUE(decodeBmp(bmp.data(), bmp.size(), img, false)) << what;
    ASSERT_EQ(size_t(img.width) * size_t(img.height) * 4, rgba.size()) << what;
    int mismatches = 0;
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        uint32_t p = img.pixels[i];
        const uint8_t* q = &rgba[i * 4];
        bool same = uint8_t(p >> 16) == q[0] && uint8_t(p >> 8) == q[1] && uint8_t(p) == q[2] && uint8_t(p >> 24) == q[3];
        if (!same && mismatches++ < 3)
            ADD_FAILURE() << what << ": pixel " << i << " is " << std::hex << p << ", reference " << int(q[0]) << ","
                          << int(q[1]) << "," << int(q[2]) << "," << int(q[3]);
    }
    EXPECT_EQ(mismatches, 0) << what;
}

}  // namespace

TEST(BmpDecoder, AgreesWithReferenceDecodeOnEveryVariant) {
    struct Case {
        const char* file;
        int bits;
    } cases[] = {{"bw1", 1},    {"pal4", 4},   {"pal8", 8},   {"rle8", 8},    {"rgb24", 24},
                 {"core24", 24}, {"rgb565", 16}, {"rgb555", 16}, {"argb32", 32}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bmp = readFixture(std::string(c.file) + ".bmp");
        ASSERT_FALSE(bmp.empty()) << c.file;
        expectMatchesReference(bmp, std::string(c.file) + ".rgba", c.file);
        DecodedBmp img;
        ASSERT_TRUE(decodeBmp(bmp.data(), bmp.size(), img, false));
        EXPECT_EQ(img.bitsPerPixel, c.bits) << c.file;
        EXPECT_EQ(img.width, 13);
        EXPECT_EQ(img.height, 7);
        // Top-down storage of the same pixels decodes to the same image.
        if (std::string(c.file) != "rle8" && std::string(c.file) != "core24")
            expectMatchesReference(topDown(bmp), std::string(c.file) + ".rgba", (std::string(c.file) + " top-down").c_str());
    }
}

TEST(BmpDecoder, KeyColourIsTransparentAndAlphaChannelIsKept) {
    // 24 bits: 255,0,255 becomes transparent (alpha 0), every other pixel opaque.
    const uint32_t rgb[4] = {0xFFFF00FFu, 0xFF102030u, 0xFFFE00FFu, 0xFF000000u};
    std::vector<uint8_t> bmp24 = encodeBmp(2, 2, rgb, false);
    DecodedBmp img;
    ASSERT_TRUE(decodeBmp(bmp24.data(), bmp24.size(), img));
    EXPECT_EQ(img.pixels[0] >> 24, 0u);
    EXPECT_EQ(img.pixels[1], 0xFF102030u);
    EXPECT_EQ(img.pixels[2], 0xFFFE00FFu);  // near the key colour is not the key colour
    EXPECT_FALSE(img.hasAlpha);
    ASSERT_TRUE(decodeBmp(bmp24.data(), bmp24.size(), img, false));
    EXPECT_EQ(img.pixels[0], 0xFFFF00FFu);

    // 32 bits: the alpha channel is kept; an all-zero alpha channel means opaque.
    const uint32_t argb[4] = {0x80FF0000u, 0x00000000u, 0xFF00FF00u, 0x400000FFu};
    std::vector<uint8_t> bmp32 = encodeBmp(2, 2, argb, true);
    ASSERT_TRUE(decodeBmp(bmp32.data(), bmp32.size(), img));
    EXPECT_TRUE(img.hasAlpha);
    EXPECT_EQ(std::vector<uint32_t>(img.pixels.begin(), img.pixels.end()), std::vector<uint32_t>(argb, argb + 4));
    const uint32_t noAlpha[2] = {0x00123456u, 0x00FF00FFu};
    std::vector<uint8_t> plain = encodeBmp(2, 1, noAlpha, true);
    ASSERT_TRUE(decodeBmp(plain.data(), plain.size(), img));
    EXPECT_EQ(img.pixels[0], 0xFF123456u);
    EXPECT_EQ(img.pixels[1], 0xFFFF00FFu);  // 32-bit images use alpha, never the key colour
}

TEST(BmpDecoder, RefusesHostileInput) {
    const uint32_t px[6] = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> good = encodeBmp(3, 2, px, false);
    DecodedBmp img;
    ASSERT_TRUE(decodeBmp(good.data(), good.size(), img));

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } patches[] = {
        {"absurd dimensions", 18, 100000},       {"absurd height", 22, 100000},
        {"zero width", 18, 0},                   {"negative width", 18, uint32_t(-3)},
        {"zero height", 22, 0},                  {"most negative height", 22, 0x80000000u},
        {"pixel data offset past the end", 10, 100000}, {"offset inside the header", 10, 20},
        {"unknown header size", 14, 77},         {"unknown compression", 30, 9},
    };
    for (const Case& c : patches) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.at, c.value);
        EXPECT_FALSE(decodeBmp(bad.data(), bad.size(), img)) << c.what;
        EXPECT_TRUE(img.pixels.empty()) << c.what;
    }
    std::vector<uint8_t> bad = good;
    bad[28] = 7;  // bits per pixel
    EXPECT_FALSE(decodeBmp(bad.data(), bad.size(), img));
    bad = good;
    bad[0] = 'X';
    EXPECT_FALSE(decodeBmp(bad.data(), bad.size(), img));
    // Truncated anywhere: header, palette-less pixel rows, last row.
    for (size_t n : {size_t(0), size_t(10), size_t(30), size_t(54), good.size() - 4})
        EXPECT_FALSE(decodeBmp(good.data(), n, img)) << "truncated to " << n;
    EXPECT_FALSE(decodeBmp(nullptr, 100, img));
    // The padding of the last row may be missing.
    EXPECT_TRUE(decodeBmp(good.data(), good.size() - 3, img));
    // A caller's smaller pixel limit refuses a larger image.
    EXPECT_FALSE(decodeBmp(good.data(), good.size(), img, true, 5));
    EXPECT_TRUE(img.pixels.empty());
    EXPECT_TRUE(decodeBmp(good.data(), good.size(), img, true, 6));
}

TEST(BmpDecoder, HeaderVariantsReadOnlyTheirOwnBytes) {
    // A three-mask header (52 bytes) with alpha bit fields ending the file:
    // the alpha mask would lie past the end.
    std::vector<uint8_t> v2 = infoHeader(52, 1, 1, 32, 6, 14 + 52, 0);
    DecodedBmp img;
    EXPECT_FALSE(decodeBmp(v2.data(), v2.size(), img));
    // The same with the alpha mask and one pixel after the header.
    put32(v2, 10, 14 + 52 + 4);
    for (uint32_t v : {0xFF000000u, 0x80102030u}) v2.insert(v2.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    put32(v2, 54, 0x00FF0000u);
    put32(v2, 58, 0x0000FF00u);
    put32(v2, 62, 0x000000FFu);
    ASSERT_TRUE(decodeBmp(v2.data(), v2.size(), img));
    EXPECT_EQ(img.pixels[0], 0x80102030u);

    // The core header's sides are unsigned: 0xFFFF rows is too tall, not one
    // top-down row.
    std::vector<uint8_t> core(14 + 12 + 4, 0);
    core[0] = 'B';
    core[1] = 'M';
    put32(core, 10, 14 + 12);
    put32(core, 14, 12);
    core[18] = 1;                 // width 1
    core[20] = core[21] = 0xFF;   // height 0xFFFF
    core[22] = 1;                 // planes
    core[24] = 24;                // bits per pixel
    EXPECT_FALSE(decodeBmp(core.data(), core.size(), img));
    core[21] = 0;                 // height 255: still more rows than the file holds
    EXPECT_FALSE(decodeBmp(core.data(), core.size(), img));
    core[20] = 1;
    EXPECT_TRUE(decodeBmp(core.data(), core.size(), img));
    EXPECT_EQ(img.height, 1);
}

TEST(BmpDecoder, PaletteIndicesOutsideThePaletteReadAsBlack) {
    // An 8-bit image with a two-entry palette whose pixels use index 200.
    std::vector<uint8_t> b = infoHeader(40, 2, 1, 8, 0, 14 + 40 + 8, 8 + 4);
    put32(b, 46, 2);                       // colours used
    put32(b, 54, 0x00FFFFFFu);             // white
    put32(b, 58, 0x00FF0000u);             // red
    b[62] = 1;
    b[63] = 200;
    DecodedBmp img;
    ASSERT_TRUE(decodeBmp(b.data(), b.size(), img));
    EXPECT_EQ(img.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(img.pixels[1], 0xFF000000u);
}

TEST(BmpDecoder, RunLengthStreamsStayInsideTheImage) {
    // RLE8 with runs and deltas that point past the image, and no end marker.
    std::vector<uint8_t> b = infoHeader(40, 4, 2, 8, 1, 14 + 40 + 8, 8);
    put32(b, 46, 2);
    put32(b, 58, 0x0000FF00u);
    const uint8_t stream[] = {255, 1, 0, 2, 200, 200, 3, 1, 0, 0, 0, 5, 1, 1, 1, 1, 1};
    b.insert(b.end(), stream, stream + sizeof stream);
    put32(b, 2, uint32_t(b.size()));
    DecodedBmp img;
    ASSERT_TRUE(decodeBmp(b.data(), b.size(), img));
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(img.pixels[size_t(4)], 0xFF00FF00u);  // bottom row, first run
}

TEST(SkinBitmap, EmptyWhenTheBytesDoNotDecode) {
    SkinBitmap bitmap;
    const uint8_t junk[] = {'B', 'M', 1, 2, 3};
    EXPECT_FALSE(bitmap.loadBmp(junk, sizeof junk));
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
    EXPECT_FALSE(bitmap.isLoaded());
    const uint32_t px[2] = {0xFF0000FFu, 0xFF00FF00u};
    std::vector<uint8_t> bmp = encodeBmp(1, 2, px, false);
    EXPECT_TRUE(bitmap.loadBmp(bmp.data(), bmp.size()));
    EXPECT_EQ(bitmap.getWidth(), 1);
    EXPECT_EQ(bitmap.getHeight(), 2);
    EXPECT_EQ(bitmap.pixel(0, 1), 0xFF00FF00u);
}
