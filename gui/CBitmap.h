#pragma once
// A drawable image shared by reference count (remember/forget). Pixels are
// ARGB, not premultiplied; fully transparent pixels (key colour of a 24-bit
// image, alpha 0 of a 32-bit one) are skipped when drawing.
#include <cstdint>
#include <vector>

#include "gui/CReferenceCounter.h"
#include "gui/GuiTypes.h"
#include "gui/Surface.h"

class CDrawContext;

class CBitmap : public CReferenceCounter {
public:
    /// An empty bitmap (0 x 0, no image). Resource ids are not used by this
    /// toolkit: every id gives an empty bitmap whose image is set afterwards.
    explicit CBitmap(int32_t resourceId = 0);
    /// A bitmap of the given size, filled with transparent black.
    CBitmap(CCoord width, CCoord height);
    ~CBitmap() override;

    /// Takes an image: `pixels` holds width * height ARGB values, rows top
    /// down. A size that does not match the pixel count leaves the bitmap empty.
    void setImage(int32_t width, int32_t height, std::vector<uint32_t> pixels);
    /// Drops the image (and its 2x image); the bitmap becomes 0 x 0.
    void clearImage();
    /// The same picture at twice the resolution, drawn when the editor is
    /// zoomed above 100%. False (and none kept) unless it is exactly twice
    /// the 1x image's size.
    bool setHighResolutionImage(int32_t width, int32_t height, std::vector<uint32_t> pixels);
    bool hasHighResolution() const { return !fine_.empty(); }
    PixelView highResolutionView() const { return PixelView{fine_.data(), 2 * width_, 2 * height_, 2 * width_}; }
    bool isLoaded() const { return !pixels_.empty(); }

    CCoord getWidth() const { return width_; }
    CCoord getHeight() const { return height_; }
    int32_t getResourceId() const { return resourceId_; }
    PixelView view() const { return PixelView{pixels_.data(), width_, height_, width_}; }
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    /// The pixel at (x, y), 0 outside the image.
    uint32_t pixel(int32_t x, int32_t y) const;

    /// Draws the part of the image that starts at `offset` into `dest`
    /// (clipped to the image and to the context). Transparency is always
    /// honoured, so draw, drawTransparent and drawAlphaBlend differ only in
    /// the extra constant alpha of the last.
    virtual void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));
    virtual void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));
    virtual void drawAlphaBlend(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0),
                                uint8_t alpha = 128);

    /// The key colour that setImageFromRgb() turns transparent (255, 0, 255).
    static constexpr uint32_t kKeyColor = 0x00FF00FFu;

private:
    int32_t resourceId_ = 0;
    CCoord width_ = 0;
    CCoord height_ = 0;
    std::vector<uint32_t> pixels_;
    std::vector<uint32_t> fine_;  ///< the 2x image, or empty
};
