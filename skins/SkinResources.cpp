/*
 * Holds a skin's colours and bitmaps by key and keeps the bitmaps' reference counts: each map
 * entry owns one reference, taken over on insert, added on copy and dropped by clear, which
 * assignment and the destructor also use. SkinBitmap gets its image from BMP bytes through
 * decodeBmp.
 */
#include "skins/SkinResources.h"

#include "skins/BmpDecoder.h"

bool SkinBitmap::loadBmp(const uint8_t* data, size_t size, int64_t maxPixels) {
    DecodedBmp bmp;
    if (!decodeBmp(data, size, bmp, true, maxPixels)) {
        // A failed load also drops an image loaded earlier.
        clearImage();
        return false;
    }
    setImage(bmp.width, bmp.height, std::move(bmp.pixels));
    return isLoaded();
}

SkinResources::SkinResources(const SkinResources& other) { *this = other; }

SkinResources& SkinResources::operator=(const SkinResources& other) {
    if (this == &other) return *this;
    // Take the new references before dropping the old, so that assigning a
    // skin that shares bitmaps with this one never frees them in between.
    for (const auto& kv : other.bitmaps)
        if (kv.second) kv.second->remember();
    clear();
    fallbackColor = other.fallbackColor;
    colors = other.colors;
    bitmaps = other.bitmaps;
    return *this;
}

SkinResources::~SkinResources() { clear(); }

void SkinResources::clear() {
    std::map<std::string, CBitmap*> old;
    // The member map is already empty while the references are dropped, so code run by forget
    // cannot find a bitmap being released.
    old.swap(bitmaps);
    for (const auto& kv : old)
        if (kv.second) kv.second->forget();
    colors.clear();
}

bool SkinResources::lacksAllBitmaps() const {
    // A skin with colours alone names no bitmaps, so it does not count as lacking them.
    if (bitmaps.empty()) return false;
    for (const auto& entry : bitmaps)
        if (entry.second && entry.second->getWidth() > 0 && entry.second->getHeight() > 0) return false;
    return true;
}

CBitmap* SkinResources::findBitmap(const std::string& key) const {
    auto it = bitmaps.find(key);
    return it == bitmaps.end() ? nullptr : it->second;
}

CColor SkinResources::findColor(const std::string& key) const {
    auto it = colors.find(key);
    return it == colors.end() ? fallbackColor : it->second;
}

bool SkinResources::insertBitmap(const std::string& key, CBitmap* bitmap) {
    if (!bitmap) return false;
    if (!bitmaps.emplace(key, bitmap).second) {
        // The caller's reference is used up either way, so it must not touch a rejected bitmap
        // without holding another.
        bitmap->forget();
        return false;
    }
    return true;
}

bool SkinResources::insertColor(const std::string& key, const CColor& color) {
    return colors.emplace(key, color).second;
}
