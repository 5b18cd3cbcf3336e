#pragma once
// Plain value types of the toolkit: points, rectangles, colours, fonts, style
// and mouse-button constants. Coordinates are frame pixels, origin top left.
#include <algorithm>
#include <cstdint>

using CCoord = int32_t;

struct CPoint {
    CCoord h = 0;  ///< x
    CCoord v = 0;  ///< y

    constexpr CPoint() = default;
    constexpr CPoint(CCoord h_, CCoord v_) : h(h_), v(v_) {}
    CPoint& operator()(CCoord h_, CCoord v_) { h = h_; v = v_; return *this; }
    CPoint& offset(CCoord dh, CCoord dv) { h += dh; v += dv; return *this; }
    bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

/// Half-open rectangle: left/top inside, right/bottom outside.
struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    CRect& operator()(CCoord l, CCoord t, CCoord r, CCoord b) { left = l; top = t; right = r; bottom = b; return *this; }

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const { return width(); }
    CCoord getHeight() const { return height(); }
    CRect& setWidth(CCoord w) { right = left + w; return *this; }
    CRect& setHeight(CCoord h) { bottom = top + h; return *this; }
    CRect& offset(CCoord dh, CCoord dv) { left += dh; right += dh; top += dv; bottom += dv; return *this; }
    CRect& moveTo(CCoord l, CCoord t) { return offset(l - left, t - top); }
    CRect& inset(CCoord dh, CCoord dv) { left += dh; right -= dh; top += dv; bottom -= dv; return *this; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
    bool rectOverlap(const CRect& o) const {
        return !isEmpty() && !o.isEmpty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    /// Intersection (empty when they do not overlap).
    CRect& bound(const CRect& o) {
        left = std::max(left, o.left); top = std::max(top, o.top);
        right = std::min(right, o.right); bottom = std::min(bottom, o.bottom);
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        return *this;
    }
    /// Smallest rectangle holding both; an empty operand is ignored.
    CRect& unite(const CRect& o) {
        if (o.isEmpty()) return *this;
        if (isEmpty()) { *this = o; return *this; }
        left = std::min(left, o.left); top = std::min(top, o.top);
        right = std::max(right, o.right); bottom = std::max(bottom, o.bottom);
        return *this;
    }
    bool operator==(const CRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};

/// Red, green, blue and a fourth byte (alpha for drawing, 255 = opaque).
struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused = 255;

    bool operator==(const CColor& o) const { return red == o.red && green == o.green && blue == o.blue && unused == o.unused; }
    bool operator!=(const CColor& o) const { return !(*this == o); }
};

constexpr CColor kTransparentCColor{255, 255, 255, 0};
constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127, 255};
constexpr CColor kRedCColor{255, 0, 0, 255};
constexpr CColor kGreenCColor{0, 255, 0, 255};
constexpr CColor kBlueCColor{0, 0, 255, 255};
constexpr CColor kYellowCColor{255, 255, 0, 255};
constexpr CColor kMagentaCColor{255, 0, 255, 255};
constexpr CColor kCyanCColor{0, 255, 255, 255};

/// The standard fonts; all are drawn with the embedded sans-serif face at the
/// pixel size given by fontPixelSize().
enum CFont : int32_t {
    kSystemFont = 0,
    kNormalFontVeryBig = 1,
    kNormalFontBig = 2,
    kNormalFont = 3,
    kNormalFontSmall = 4,
    kNormalFontSmaller = 5,
    kNormalFontVerySmall = 6,
    kSymbolFont = 7,
    kNumStandardFonts = 8,
};

/// Pixel height of a standard font (out-of-range values give kNormalFont's).
int32_t fontPixelSize(CFont font);

enum CHoriTxtAlign : int32_t {
    kLeftText = 0,
    kCenterText = 1,
    kRightText = 2,
};

/// Control and display styles (bit values as the editor's layout expects them).
enum : int32_t {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kShadowText = 1 << 2,
    kLeft = 1 << 3,
    kRight = 1 << 4,
    kTop = 1 << 5,
    kBottom = 1 << 6,
    k3DIn = 1 << 7,
    k3DOut = 1 << 8,
    kPopupStyle = 1 << 9,
    kCheckStyle = 1 << 10,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kDoubleClickStyle = 1 << 13,
    kNoFrame = 1 << 14,
};

/// Mouse buttons and modifier keys held, as one bit set.
enum : int32_t {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6,
    /// The press is the second of a double click (same view, close in time and place).
    kDoubleClick = 1 << 7,
};

/// A key press as the toolkit sees it: a character (0 for special keys), a
/// virtual key (values of CKeyVirtual, 0 for printable keys) and modifier bits
/// (CKeyModifier). Numbers match the host's key-down opcode, so an editor can
/// forward a host key unchanged.
struct CKeyCode {
    int32_t character = 0;
    uint8_t virt = 0;
    uint8_t modifier = 0;
};

enum CKeyVirtual : uint8_t {
    kKeyNone = 0,
    kKeyBack = 1,
    kKeyTab = 2,
    kKeyReturn = 4,
    kKeyEscape = 6,
    kKeySpace = 7,
    kKeyEnd = 9,
    kKeyHome = 10,
    kKeyLeft = 11,
    kKeyUp = 12,
    kKeyRight = 13,
    kKeyDown = 14,
    kKeyPageUp = 15,
    kKeyPageDown = 16,
    kKeyEnter = 19,
    kKeyDelete = 22,
};

enum CKeyModifier : uint8_t {
    kKeyModShift = 1,
    kKeyModAlternate = 2,
    kKeyModCommand = 4,
    kKeyModControl = 8,
};
