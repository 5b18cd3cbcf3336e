#pragma once
// A loaded skin: bitmaps and colours by key, and the colour given for a key
// the skin does not define.
#include <map>
#include <string>

#include "gui/CBitmap.h"
#include "gui/GuiTypes.h"
#include "skins/BmpDecoder.h"

/// A skin bitmap: an empty CBitmap (no resource) whose image comes from BMP
/// bytes decoded in memory. When decoding fails it stays 0 x 0.
class SkinBitmap : public CBitmap {
public:
    SkinBitmap() : CBitmap(0) {}
    /// Decodes the bytes; true when an image was loaded. An image of more
    /// than `maxPixels` pixels is not loaded.
    bool loadBmp(const uint8_t* data, size_t size, int64_t maxPixels = kMaxBmpPixels);
};

class SkinResources {
public:
    SkinResources() = default;
    SkinResources(const SkinResources& other);
    SkinResources& operator=(const SkinResources& other);
    ~SkinResources();

    /// Empties both maps (dropping this object's bitmap references).
    void clear();
    /// Copies the fallback colour and both maps (bitmaps are shared).
    void assign(const SkinResources& other) { *this = other; }
    /// The bitmap under `key`, or none.
    CBitmap* findBitmap(const std::string& key) const;
    /// The colour under `key`, or the fallback colour.
    CColor findColor(const std::string& key) const;
    bool hasColor(const std::string& key) const { return colors.count(key) != 0; }

    /// Inserts unless the key is present (the first definition wins). The
    /// map takes over the caller's reference; a rejected bitmap is forgotten.
    bool insertBitmap(const std::string& key, CBitmap* bitmap);
    bool insertColor(const std::string& key, const CColor& color);

    bool empty() const { return colors.empty() && bitmaps.empty(); }
    /// The skin names bitmaps and not one of them holds an image (files that
    /// are missing or do not decode): drawn, it would be an all-black window.
    bool lacksAllBitmaps() const;

    CColor fallbackColor = kBlackCColor;
    std::map<std::string, CColor> colors;
    std::map<std::string, CBitmap*> bitmaps;  ///< each holds one reference
};
