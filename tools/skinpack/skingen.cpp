// tolvane-skingen: draws the artwork of the shipped skins and writes their
// BMP files and skin texts, every bitmap also at twice the resolution
// ("knob@2x.bmp" beside "knob.bmp", drawn from the same shapes, not enlarged)
// for the zoomed editor. Run from the build tree:
//   tolvane-skingen <repository root>
// writes resources/skins/Tolvane/ (the folder skin) and
// tools/skinpack/sources/Nocturne/ (the source of the packed skin). Output is
// deterministic, so re-running it reproduces the committed files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/GuiDescription.h"
#include "engine/ParameterTable.h"
#include "gui/Surface.h"
#include "instrument/Varuzi.h"
#include "skins/BmpDecoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Channels run from 0 to 255 but stay fractional through all the drawing; they become bytes in
// clamp8 when pixels or colour texts are produced.
struct Rgb {
    double r, g, b;
};

// Linear blend: t = 0 gives a and t = 1 gives b. t isn't clamped, so a gradient sampled slightly
// outside its shape runs a little past its end colours, and clamp8 later catches what leaves 0 to
// 255.
Rgb mix(const Rgb& a, const Rgb& b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb hex(uint32_t v) { return {double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)}; }
uint8_t clamp8(double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); }

// A floating-point RGBA canvas: shapes are drawn with analytic coverage
// (signed distances), so every edge is anti-aliased. Drawing is given in the
// 1x skin's pixels; a canvas of scale 2 has twice as many pixels each way and
// evaluates the same shapes at its own pixel centres.
class Canvas {
public:
    Canvas(int w, int h, int scale = 1)
        : w_(w * scale), h_(h * scale), k_(scale), px_(size_t(w_) * h_ * 4, 0.0) {}
    int width() const { return w_; }
    int height() const { return h_; }
    int scale() const { return k_; }

    // Paints c over the pixel. Stored colours aren't multiplied by their alpha, so each side is
    // weighted by its alpha and the sum divided by the new alpha. Red at 0.5 over opaque blue
    // gives alpha 1 and 127.5, 0, 127.5; over an empty pixel it stays pure red with alpha 0.5.
    // Points outside the canvas are dropped, so shapes may overhang it.
    void blend(int x, int y, const Rgb& c, double alpha) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || alpha <= 0) return;
        alpha = std::min(1.0, alpha);
        double* p = &px_[(size_t(y) * w_ + x) * 4];
        double outA = alpha + p[3] * (1 - alpha);
        if (outA <= 0) return;
        p[0] = (c.r * alpha + p[0] * p[3] * (1 - alpha)) / outA;
        p[1] = (c.g * alpha + p[1] * p[3] * (1 - alpha)) / outA;
        p[2] = (c.b * alpha + p[2] * p[3] * (1 - alpha)) / outA;
        p[3] = outA;
    }

    // Fills every pixel where `sdf` (negative inside) is below 0, with a
    // one-pixel soft edge; `color(x, y)` gives the colour.
    template <class Sdf, class Color>
    void shape(double x0, double y0, double x1, double y1, Sdf sdf, Color color, double opacity = 1.0) {
        int ix0 = std::max(0, int(std::floor(x0 * k_)) - k_), iy0 = std::max(0, int(std::floor(y0 * k_)) - k_);
        int ix1 = std::min(w_, int(std::ceil(x1 * k_)) + k_), iy1 = std::min(h_, int(std::ceil(y1 * k_)) + k_);
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                // The pixel centre in 1x units; the distance back in this
                // canvas's pixels, so the soft edge stays one pixel wide.
                double px = (x + 0.5) / k_, py = (y + 0.5) / k_;
                double d = sdf(px, py) * k_;
                double cov = std::min(1.0, std::max(0.0, 0.5 - d));
                if (cov > 0) blend(x, y, color(px, py), cov * opacity);
            }
    }

    void roundRect(double x0, double y0, double x1, double y1, double r, const Rgb& top, const Rgb& bottom,
                   double opacity = 1.0) {
        // Distance to a box shrunk by r on each side, less r, which rounds the corners. For a 10
        // by 10 box with r = 2, hx and hy are 3 and the centre gives -3 - 2 = -5, its true depth.
        // r must not exceed half the shorter side, or hx or hy turns negative.
        auto sdf = [=](double x, double y) {
            double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            double hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
            double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
            double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
            return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
        };
        shape(x0, y0, x1, y1, sdf, [=](double, double y) { return mix(top, bottom, (y - y0) / std::max(1.0, y1 - y0)); },
              opacity);
    }

    void circle(double cx, double cy, double r, const Rgb& c, double opacity = 1.0) {
        shape(cx - r, cy - r, cx + r, cy + r, [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; },
              [=](double, double) { return c; }, opacity);
    }

    void ring(double cx, double cy, double r, double width, const Rgb& c, double opacity = 1.0) {
        shape(cx - r - width, cy - r - width, cx + r + width, cy + r + width,
              [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; },
              [=](double, double) { return c; }, opacity);
    }

    // An arc of a ring between two angles (radians, counter-clockwise from
    // the right, screen y down), with round ends.
    void arc(double cx, double cy, double r, double width, double a0, double a1, const Rgb& c, double opacity = 1.0) {
        // With the ends in rising order, the arc is the sweep from the smaller angle up to the
        // larger, whichever way the caller gave them.
        if (a1 < a0) std::swap(a0, a1);
        // The angle of each point is first moved to within half a turn of the arc's middle, so a
        // plain comparison with a0 and a1 works. For the knob track, -45 to 225 degrees with its
        // middle at 90, a point at -170 becomes 190 and counts as inside.
        auto sdf = [=](double x, double y) {
            double dx = x - cx, dy = cy - y;
            double a = std::atan2(dy, dx);
            // Bring the angle into [a0 - pi, a0 + pi).
            while (a < (a0 + a1) / 2 - kPi) a += 2 * kPi;
            while (a >= (a0 + a1) / 2 + kPi) a -= 2 * kPi;
            if (a >= a0 && a <= a1) return std::fabs(std::hypot(dx, dy) - r) - width / 2;
            // Outside the sweep, the distance to the nearer end point applies, which puts a half
            // disc of the line's width on each end.
            double e0x = cx + r * std::cos(a0), e0y = cy - r * std::sin(a0);
            double e1x = cx + r * std::cos(a1), e1y = cy - r * std::sin(a1);
            return std::min(std::hypot(x - e0x, y - e0y), std::hypot(x - e1x, y - e1y)) - width / 2;
        };
        shape(cx - r - width, cy - r - width, cx + r + width, cy + r + width, sdf, [=](double, double) { return c; },
              opacity);
    }

    void segment(double ax, double ay, double bx, double by, double width, const Rgb& c, double opacity = 1.0) {
        auto sdf = [=](double x, double y) {
            double vx = bx - ax, vy = by - ay, wx = x - ax, wy = y - ay;
            // Projects the point onto the line and holds the result between the two ends, so the
            // ends come out round and reach width / 2 beyond the given points. The 1e-9 floor
            // turns a zero-length segment into a dot rather than a division by zero.
            double t = std::max(0.0, std::min(1.0, (wx * vx + wy * vy) / std::max(1e-9, vx * vx + vy * vy)));
            return std::hypot(wx - t * vx, wy - t * vy) - width / 2;
        };
        shape(std::min(ax, bx) - width, std::min(ay, by) - width, std::max(ax, bx) + width, std::max(ay, by) + width,
              sdf, [=](double, double) { return c; }, opacity);
    }

    void triangle(double ax, double ay, double bx, double by, double cx, double cy, const Rgb& c) {
        // Signed distance from a point to the endless line through two corners; the sign tells the
        // side. The corners have to differ, as the length is the divisor.
        auto edge = [](double px, double py, double x0, double y0, double x1, double y1) {
            double ex = x1 - x0, ey = y1 - y0;
            double len = std::hypot(ex, ey);
            return ((px - x0) * ey - (py - y0) * ex) / len;
        };
        // The side on which the third corner lies decides the sign, so the inside is negative for
        // corners given in either turning direction.
        double orient = edge(cx, cy, ax, ay, bx, by) > 0 ? -1 : 1;
        // A point is inside only when it is on the inner side of all three edges, hence the
        // largest of the three distances.
        auto sdf = [=](double x, double y) {
            return std::max({orient * edge(x, y, ax, ay, bx, by), orient * edge(x, y, bx, by, cx, cy),
                             orient * edge(x, y, cx, cy, ax, ay)});
        };
        shape(std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}), std::max({ay, by, cy}), sdf,
              [=](double, double) { return c; });
    }

    // Deterministic grain over the opaque pixels (brushed-panel look).
    void grain(double amount, uint32_t seed, bool horizontal) {
        // A linear congruential generator, wrapping at 32 bits, supplies the noise. Since one
        // state runs through the line values and then the pixels in row order, changing either
        // loop changes the whole picture.
        uint32_t s = seed;
        std::vector<double> line(size_t(horizontal ? h_ : w_));
        for (double& v : line) {
            s = s * 1664525u + 1013904223u;
            v = ((s >> 8) / double(1u << 24) - 0.5) * amount;
        }
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                s = s * 1664525u + 1013904223u;
                // Half-strength pixel noise on top of the streak for this row or column. With
                // amount 6 the streak stays within 3 and the pixel part within 1.5. The same n
                // goes to all three channels, so grain lightens or darkens evenly, and alpha isn't
                // touched.
                double n = ((s >> 8) / double(1u << 24) - 0.5) * amount * 0.5 + line[size_t(horizontal ? y : x)];
                double* p = &px_[(size_t(y) * w_ + x) * 4];
                for (int k = 0; k < 3; ++k) p[k] = std::min(255.0, std::max(0.0, p[k] + n));
            }
    }

    void text(const char* s, int x0, int y0, int x1, int y1, int size, const Rgb& c, CHoriTxtAlign align,
              double opacity = 1.0) {
        // Render through the toolkit's text renderer into a mask, from the
        // font at this canvas's size.
        x0 *= k_;
        y0 *= k_;
        x1 *= k_;
        y1 *= k_;
        Surface mask(w_, h_, 0x00000000u);
        text::drawString(mask, s, CRect(x0, y0, x1, y1), size * k_, CColor{255, 255, 255, 255}, align, mask.bounds());
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
                double a = (mask.pixel(x, y) >> 24) / 255.0;
                if (a > 0) blend(x, y, c, a * opacity);
            }
    }

    // Spaced capitals for headings.
    void heading(const char* s, int cx, int y, int size, const Rgb& c, double spacing) {
        std::vector<int> widths;
        double total = 0;
        for (const char* p = s; *p; ++p) {
            char one[2] = {*p, 0};
            // Placed by the 1x widths, so both resolutions letter-space alike.
            widths.push_back(text::stringWidth(one, size));
            total += widths.back() + spacing;
        }
        // The last letter has no gap after it; counting one would push the heading half a gap to
        // the left.
        total -= spacing;
        double x = cx - total / 2;
        int i = 0;
        for (const char* p = s; *p; ++p, ++i) {
            char one[2] = {*p, 0};
            // x keeps its fraction and only the drawing position is rounded, so errors don't add
            // up. Two letters 8 wide with spacing 2.6 around cx = 72 total 18.6, start at 62.7 and
            // are drawn at 63 and 73.
            int xi = int(std::lround(x));
            text(one, xi - 1, y, xi + widths[size_t(i)] + 2, y + size + 4, size, c, kLeftText);
            x += widths[size_t(i)] + spacing;
        }
    }

    // ARGB pixels; `key` replaces pixels below half coverage with 255,0,255
    // (and composites the rest over `under`) for 24-bit keyed bitmaps.
    std::vector<uint32_t> argb(bool key = false, const Rgb& under = {0, 0, 0}) const {
        std::vector<uint32_t> out(size_t(w_) * h_);
        for (size_t i = 0; i < out.size(); ++i) {
            const double* p = &px_[i * 4];
            double a = p[3];
            if (key) {
                // The limit works out at an alpha of about 0.125. A pixel at 0.1 becomes the key
                // colour, while one at 0.2 is kept and turns opaque, as 20% its own colour and 80%
                // under.
                if (a < 0.5 / 255.0 * 64) {
                    out[i] = 0xFFFF00FFu;
                    continue;
                }
                Rgb c = mix(under, Rgb{p[0], p[1], p[2]}, a);
                out[i] = 0xFF000000u | (uint32_t(clamp8(c.r)) << 16) | (uint32_t(clamp8(c.g)) << 8) | clamp8(c.b);
            } else {
                out[i] = (uint32_t(clamp8(a * 255)) << 24) | (uint32_t(clamp8(p[0])) << 16) |
                         (uint32_t(clamp8(p[1])) << 8) | clamp8(p[2]);
            }
        }
        return out;
    }

    // Pastes another canvas of the same scale at (x, y) (1x units).
    void paste(const Canvas& o, int x, int y) {
        for (int j = 0; j < o.h_; ++j)
            for (int i = 0; i < o.w_; ++i) {
                const double* p = &o.px_[(size_t(j) * o.w_ + i) * 4];
                blend(x * k_ + i, y * k_ + j, Rgb{p[0], p[1], p[2]}, p[3]);
            }
    }

private:
    int w_, h_, k_;
    std::vector<double> px_;
};

struct Theme {
    std::string name;
    Rgb base, baseDark, panel, panelDark, panelEdgeLight, panelEdgeDark, strip, stripDark;
    Rgb heading, label, accent, accentDark, knobCapHi, knobCapLo, knobSkirt, pointer, track;
    Rgb fieldBg, fieldFrame, fieldText, menuBg, menuFrame, menuText, progBg, progFrame, progText;
    Rgb aboutPaper, aboutInk;
    std::string highlight;  ///< the armed-control mark's colour ("0xRRGGBB"), or "" for the skin's default
    bool keyed;  ///< 24-bit bitmaps with the key colour instead of alpha
};

bool writeBmp(const std::string& path, int w, int h, const std::vector<uint32_t>& px, bool alpha) {
    std::vector<uint8_t> bytes = encodeBmp(w, h, px.data(), alpha);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that it runs even after a short write. Its result
    // counts too, because buffered bytes may reach the disk only there.
    return std::fclose(f) == 0 && ok;
}

// The sections of the 460 x 420 page (see the engine's editor description).
struct Panel {
    // Page pixels; x1 and y1 are the outer edges, so the first panel fills columns 6 to 149.
    int x0, y0, x1, y1;
    const char* heading;  ///< printed by the background, or null
};
const Panel kPanels[] = {
    {6, 70, 150, 214, nullptr},     // voices, pitch, velocity
    {154, 70, 302, 214, nullptr},   // harmonics, fundamental
    {306, 70, 454, 214, nullptr},   // overdrive, hardness
    {6, 220, 196, 414, "FILTER"},   // filter and its oscillator
    {200, 220, 392, 414, "TREMOLO"},
    {396, 220, 454, 414, "OUTPUT"},
};

// Knob centres, so the background can print a scale ring under each knob:
// the knobs of the instrument's editor page, where its description puts
// them. A knob whose range is centred on zero gets a mark at its centre.
struct KnobSpot {
    int x, y;
    bool bipolar;
};
std::vector<KnobSpot> knobSpots() {
    Varuzi engine;
    engine.setupModules();
    std::vector<KnobSpot> spots;
    for (const GuiElement& e : *engine.getGuiDescription(0)) {
        if (e.kind != kGuiKnob) continue;
        const ParameterInfo* row = param::find(e.tag);
        const bool bipolar = row && !row->isInteger && row->minValue == -row->maxValue;
        spots.push_back({e.x, e.y, bipolar});
    }
    return spots;
}

constexpr int kKnobSize = 30;
// An odd count gives an exact middle: frame 49 is 49 / 98 = 0.5, and the pointer stands straight
// up.
constexpr int kFrames = 99;
constexpr double kStartAngle = 225.0 * kPi / 180.0;  // 7:30
// Angles fall from 225 to -45 degrees, so the value grows clockwise on screen.
constexpr double kSweep = 270.0 * kPi / 180.0;

Canvas drawBackground(const Theme& t, int k) {
    Canvas c(460, 420, k);
    c.roundRect(0, 0, 460, 420, 0, t.base, t.baseDark);
    c.grain(6.0, 0x1234u, false);
    // Top strip.
    c.roundRect(0, 0, 460, 48, 0, t.strip, t.stripDark);
    c.segment(0, 48.5, 460, 48.5, 1, t.panelEdgeDark);
    c.segment(0, 49.5, 460, 49.5, 1, t.panelEdgeLight, 0.35);
    // The name plate inside the about box's click area (10, 10, 150, 40).
    c.roundRect(10, 9, 150, 41, 5, t.panelDark, t.panel);
    c.roundRect(10.5, 9.5, 149.5, 40.5, 5, t.panelEdgeDark, t.panelEdgeDark, 0.0);
    c.heading("TOLVANE", 72, 11, 17, t.accent, 2.6);
    c.text("electric piano", 14, 28, 134, 40, 9, t.label, kCenterText, 0.8);
    c.circle(140, 18, 3.2, t.accent);
    c.circle(140, 18, 1.6, mix(t.accent, Rgb{255, 255, 255}, 0.6));
    // Wells behind the program controls and the three menus.
    c.roundRect(160, 6, 282, 44, 5, t.stripDark, mix(t.stripDark, t.strip, 0.5));
    c.roundRect(286, 6, 454, 44, 5, t.stripDark, mix(t.stripDark, t.strip, 0.5));

    for (const Panel& p : kPanels) {
        c.roundRect(p.x0 + 1, p.y0 + 2, p.x1 + 1, p.y1 + 2, 6, Rgb{0, 0, 0}, Rgb{0, 0, 0}, 0.35);  // shadow
        c.roundRect(p.x0, p.y0, p.x1, p.y1, 6, t.panelEdgeLight, t.panelEdgeDark);
        c.roundRect(p.x0 + 1, p.y0 + 1, p.x1 - 1, p.y1 - 1, 5, t.panel, t.panelDark);
        if (p.heading) {
            int cx = (p.x0 + p.x1) / 2;
            c.heading(p.heading, cx, p.y0 + 4, 10, t.heading, 1.6);
        }
    }
    // Separators between the rows of the bottom panels and the top panels.
    c.segment(12, 346, 190, 346, 1, t.panelEdgeDark, 0.7);
    c.segment(206, 346, 386, 346, 1, t.panelEdgeDark, 0.7);
    c.segment(12, 146, 144, 146, 1, t.panelEdgeDark, 0.7);
    c.segment(160, 146, 296, 146, 1, t.panelEdgeDark, 0.7);
    c.segment(312, 146, 448, 146, 1, t.panelEdgeDark, 0.7);
    // Captions for the switches the description leaves unnamed.
    c.text("power", 12, 280, 58, 290, 9, t.label, kCenterText);
    c.text("power", 207, 280, 253, 290, 9, t.label, kCenterText);
    c.text("mode", 252, 280, 298, 290, 9, t.label, kCenterText);
    // A scale ring under every knob: ticks over the knob's sweep.
    for (const KnobSpot& k : knobSpots()) {
        double r = kKnobSize / 2.0 + 1.5;
        for (int i = 0; i <= 10; ++i) {
            double a = kStartAngle - kSweep * i / 10.0;
            double len = (i == 0 || i == 10 || (k.bipolar && i == 5)) ? 3.0 : 1.8;
            c.segment(k.x + r * std::cos(a), k.y - r * std::sin(a), k.x + (r + len) * std::cos(a),
                      k.y - (r + len) * std::sin(a), 1.0, t.label, 0.55);
        }
    }
    // Screws in the corners of the page.
    for (auto [sx, sy] : {std::pair<int, int>{4, 54}, {455, 54}, {4, 415}, {455, 415}}) {
        c.circle(sx + 0.5, sy + 0.5, 2.6, t.panelEdgeDark);
        c.circle(sx + 0.5, sy + 0.5, 2.0, t.panelEdgeLight);
        c.segment(sx - 1.0, sy + 0.5, sx + 2.0, sy + 0.5, 0.8, t.panelEdgeDark);
    }
    return c;
}

Canvas drawKnobStrip(const Theme& t, bool bipolar, int k) {
    Canvas strip(kKnobSize, kKnobSize * kFrames, k);
    for (int f = 0; f < kFrames; ++f) {
        double v = f / double(kFrames - 1);
        Canvas knob(kKnobSize, kKnobSize, k);
        double cx = kKnobSize / 2.0, cy = kKnobSize / 2.0;
        double rTrack = kKnobSize / 2.0 - 2.0;
        // Value track and its lit part.
        knob.arc(cx, cy, rTrack, 2.2, kStartAngle - kSweep, kStartAngle, t.track);
        double a = kStartAngle - kSweep * v;
        if (bipolar) {
            double mid = kStartAngle - kSweep / 2;
            if (std::fabs(a - mid) > 0.01) knob.arc(cx, cy, rTrack, 2.2, std::min(a, mid), std::max(a, mid), t.accent);
        } else if (v > 0.004) {
            knob.arc(cx, cy, rTrack, 2.2, a, kStartAngle, t.accent);
        }
        // Skirt, cap with a top-lit gradient, and the pointer.
        double rSkirt = rTrack - 2.6;
        knob.circle(cx, cy + 0.8, rSkirt, Rgb{0, 0, 0}, 0.45);
        knob.circle(cx, cy, rSkirt, t.knobSkirt);
        double rCap = rSkirt - 1.8;
        knob.shape(cx - rCap, cy - rCap, cx + rCap, cy + rCap, [=](double x, double y) { return std::hypot(x - cx, y - cy) - rCap; },
                [&](double, double y) { return mix(t.knobCapHi, t.knobCapLo, (y - (cy - rCap)) / (2 * rCap)); });
        knob.ring(cx, cy, rCap, 0.8, mix(t.knobCapHi, Rgb{255, 255, 255}, 0.4), 0.35);
        double px0 = cx + (rCap * 0.25) * std::cos(a), py0 = cy - (rCap * 0.25) * std::sin(a);
        double px1 = cx + (rCap - 0.6) * std::cos(a), py1 = cy - (rCap - 0.6) * std::sin(a);
        knob.segment(px0, py0, px1, py1, 2.0, t.pointer);
        strip.paste(knob, 0, f * kKnobSize);
    }
    return strip;
}

// A field with an inset look: darker top edge, lighter bottom edge.
Canvas drawField(int w, int h, const Rgb& bg, const Rgb& frame, double radius, int k) {
    Canvas c(w, h, k);
    c.roundRect(0, 0, w, h, radius, frame, mix(frame, Rgb{255, 255, 255}, 0.25));
    c.roundRect(1, 1, w - 1, h - 1, std::max(0.0, radius - 1), mix(bg, Rgb{0, 0, 0}, 0.25), bg);
    return c;
}

Canvas drawMenu(const Theme& t, int w, int h, int k) {
    Canvas c = drawField(w, h, t.menuBg, t.menuFrame, 3, k);
    c.triangle(w - 6.5, h - 5.0, w - 2.5, h - 5.0, w - 4.5, h - 2.6, t.accent);
    return c;
}

// Two stacked states: released (top) and pressed (below).
Canvas drawStepButton(const Theme& t, int w, int h, bool next, int k) {
    Canvas c(w, 2 * h, k);
    for (int s = 0; s < 2; ++s) {
        int y = s * h;
        Rgb hi = s ? t.panelDark : t.panelEdgeLight, lo = s ? t.panelEdgeLight : t.panelDark;
        c.roundRect(0, y, w, y + h, 3, t.panelEdgeDark, t.panelEdgeDark);
        c.roundRect(1, y + 1, w - 1, y + h - 1, 2, mix(t.panel, hi, 0.5), mix(t.panel, lo, 0.5));
        double cx = w / 2.0 + (s ? 0.5 : 0), cy = y + h / 2.0 + (s ? 0.5 : 0);
        if (next)
            c.triangle(cx - 2.5, cy - 3, cx - 2.5, cy + 3, cx + 3, cy, s ? t.accent : t.label);
        else
            c.triangle(cx + 2.5, cy - 3, cx + 2.5, cy + 3, cx - 3, cy, s ? t.accent : t.label);
    }
    return c;
}

Canvas drawProgSelect(const Theme& t, int w, int h, int k) {
    Canvas c(w, h, k);
    c.roundRect(0, 0, w, h, 3, t.panelEdgeDark, t.panelEdgeDark);
    c.roundRect(1, 1, w - 1, h - 1, 2, mix(t.panel, t.panelEdgeLight, 0.5), mix(t.panel, t.panelDark, 0.5));
    for (int i = 0; i < 3; ++i) c.segment(w / 2.0 - 4, 3.5 + i * 2, w / 2.0 + 4, 3.5 + i * 2, 1.0, t.label);
    return c;
}

Canvas drawOnOff(const Theme& t, int w, int h, int k) {
    Canvas c(w, 2 * h, k);
    for (int s = 0; s < 2; ++s) {
        int y = s * h;
        c.roundRect(0, y, w, y + h, 3, t.panelEdgeDark, t.panelEdgeDark);
        c.roundRect(1, y + 1, w - 1, y + h - 1, 2, t.panelEdgeLight, t.panelDark);
        c.circle(w / 2.0, y + h / 2.0, 2.5, s ? t.accent : t.track);
    }
    return c;
}

Canvas drawSelect(const Theme& t, int w, int h, int k) {
    Canvas c(w, 2 * h, k);
    for (int s = 0; s < 2; ++s) {
        int y = s * h;
        c.roundRect(0, y, w, y + h, 3, t.panelEdgeDark, t.panelEdgeDark);
        c.roundRect(1, y + 1, w - 1, y + h - 1, 2, s ? t.accentDark : t.panel, s ? t.accent : t.panelDark);
    }
    return c;
}

Canvas drawVSliderBack(const Theme& t, int k) {
    Canvas c(20, 100, k);
    c.roundRect(8, 2, 12, 98, 2, t.track, mix(t.track, Rgb{0, 0, 0}, 0.3));
    for (int i = 0; i <= 10; ++i) c.segment(2, 6.5 + i * 8.8, 5, 6.5 + i * 8.8, 1, t.label, 0.6);
    return c;
}
Canvas drawVSliderKnob(const Theme& t, int k) {
    Canvas c(20, 10, k);
    c.roundRect(0, 0, 20, 10, 2, t.knobCapHi, t.knobCapLo);
    c.segment(2, 5, 18, 5, 1.2, t.pointer);
    return c;
}
Canvas drawHSliderBack(const Theme& t, int k) {
    Canvas c(100, 20, k);
    c.roundRect(2, 8, 98, 12, 2, t.track, mix(t.track, Rgb{0, 0, 0}, 0.3));
    for (int i = 0; i <= 10; ++i) c.segment(6.5 + i * 8.8, 15, 6.5 + i * 8.8, 18, 1, t.label, 0.6);
    return c;
}
Canvas drawHSliderKnob(const Theme& t, int k) {
    Canvas c(10, 20, k);
    c.roundRect(0, 0, 10, 20, 2, t.knobCapHi, t.knobCapLo);
    c.segment(5, 2, 5, 18, 1.2, t.pointer);
    return c;
}

Canvas drawAbout(const Theme& t, int k) {
    // The about box prints its text lines centred from about y = 58 to 162,
    // so the artwork keeps to a band above and a band below.
    Canvas c(300, 200, k);
    c.roundRect(0, 0, 300, 200, 8, t.panelEdgeDark, t.panelEdgeDark);
    c.roundRect(2, 2, 298, 198, 7, t.aboutPaper, mix(t.aboutPaper, Rgb{0, 0, 0}, 0.08));
    // Top band: a row of tines on their rail, the instrument's sound source.
    c.segment(24, 12, 276, 12, 2.0, t.aboutInk, 0.8);
    for (int i = 0; i < 12; ++i) {
        double x = 40 + i * 20;
        double len = 34 - i * 1.6;
        c.segment(x, 12, x, 12 + len, 3.0, mix(t.aboutInk, t.accent, 0.35));
        c.circle(x, 12 + len, 2.6, t.accent);
    }
    // Bottom band: decaying partials.
    for (int band = 0; band < 3; ++band) {
        double y0 = 178 + band * 5;
        for (int i = 0; i < 260; ++i) {
            double x = 20 + i;
            double y = y0 + 3.5 * std::sin(i * 0.11 + band) * std::exp(-i / 160.0);
            double x2 = x + 1, y2 = y0 + 3.5 * std::sin((i + 1) * 0.11 + band) * std::exp(-(i + 1) / 160.0);
            c.segment(x, y, x2, y2, 1.1, t.accent, 0.55 - band * 0.12);
        }
    }
    return c;
}

struct Out {
    std::string folder;
    const Theme* theme;
};

bool writeCanvas(const std::string& folder, const std::string& name, const Canvas& c, const Theme& t,
                 const Rgb& under) {
    std::string path = folder + "/" + name;
    bool ok = t.keyed ? writeBmp(path, c.width(), c.height(), c.argb(true, under), false)
                      : writeBmp(path, c.width(), c.height(), c.argb(), true);
    if (!ok) std::fprintf(stderr, "tolvane-skingen: cannot write %s\n", path.c_str());
    return ok;
}

// Turns a colour back into the notation hex() is called with: 240, 160, 48 gives 0xF0A030, eight
// characters and the closing zero, which fit in buf.
std::string hexColor(const Rgb& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X%02X%02X", clamp8(c.r), clamp8(c.g), clamp8(c.b));
    return buf;
}

bool generate(const Theme& t, const std::string& folder) {
    bool ok = true;
    // Every bitmap at 1x and at 2x ("@2x" before the extension); the skin
    // text names the 1x file, the loader finds its 2x companion by name.
    for (int k : {1, 2}) {
        const std::string suffix = k == 1 ? "" : "@2x";
        auto file = [&](const char* base) { return std::string(base) + suffix + ".bmp"; };
        Canvas bg = drawBackground(t, k);
        ok &= writeBmp(folder + "/" + file("background"), bg.width(), bg.height(), bg.argb(), false);
        // Keyed bitmaps are composited over the colour they sit on.
        Rgb panelMid = mix(t.panel, t.panelDark, 0.5);
        ok &= writeCanvas(folder, file("knob"), drawKnobStrip(t, false, k), t, panelMid);
        ok &= writeCanvas(folder, file("pnknob"), drawKnobStrip(t, true, k), t, panelMid);
        ok &= writeCanvas(folder, file("menu"), drawMenu(t, 40, 14, k), t, panelMid);
        ok &= writeCanvas(folder, file("modulemenu"), drawMenu(t, 60, 14, k), t, panelMid);
        ok &= writeCanvas(folder, file("textedit"), drawField(30, 14, t.fieldBg, t.fieldFrame, 3, k), t, panelMid);
        Rgb stripMid = mix(t.stripDark, t.strip, 0.6);
        ok &= writeCanvas(folder, file("topmenu"), drawMenu(t, 44, 14, k), t, stripMid);
        ok &= writeCanvas(folder, file("skinmenu"), drawMenu(t, 60, 14, k), t, stripMid);
        ok &= writeCanvas(folder, file("progname"), drawField(92, 15, t.progBg, t.progFrame, 3, k), t, stripMid);
        ok &= writeCanvas(folder, file("prevprog"), drawStepButton(t, 20, 11, false, k), t, stripMid);
        ok &= writeCanvas(folder, file("nextprog"), drawStepButton(t, 20, 11, true, k), t, stripMid);
        ok &= writeCanvas(folder, file("progselect"), drawProgSelect(t, 20, 11, k), t, stripMid);
        ok &= writeCanvas(folder, file("onoff"), drawOnOff(t, 24, 14, k), t, panelMid);
        ok &= writeCanvas(folder, file("select"), drawSelect(t, 40, 14, k), t, panelMid);
        ok &= writeCanvas(folder, file("vsliderback"), drawVSliderBack(t, k), t, panelMid);
        ok &= writeCanvas(folder, file("vsliderknob"), drawVSliderKnob(t, k), t, panelMid);
        ok &= writeCanvas(folder, file("hsliderback"), drawHSliderBack(t, k), t, panelMid);
        ok &= writeCanvas(folder, file("hsliderknob"), drawHSliderKnob(t, k), t, panelMid);
        Canvas about = drawAbout(t, k);
        ok &= writeBmp(folder + "/" + file("about"), about.width(), about.height(), about.argb(), false);
    }

    std::string text =
        "Background=background.bmp\n"
        "Knob=knob.bmp\n"
        "PNKnob=pnknob.bmp\n"
        "Menu=menu.bmp\n"
        "ModuleMenu=modulemenu.bmp\n"
        "TextEdit=textedit.bmp\n"
        "TopMenu=topmenu.bmp\n"
        "SkinMenu=skinmenu.bmp\n"
        "ProgramName=progname.bmp\n"
        "PrevProg=prevprog.bmp\n"
        "NextProg=nextprog.bmp\n"
        "ProgSelect=progselect.bmp\n"
        "OnOffButton=onoff.bmp\n"
        "SelectButton=select.bmp\n"
        "VSliderBackground=vsliderback.bmp\n"
        "VSliderKnob=vsliderknob.bmp\n"
        "HSliderBackground=hsliderback.bmp\n"
        "HSliderKnob=hsliderknob.bmp\n"
        "About=about.bmp\n";
    text += "LabelColor=" + hexColor(t.label) + "\n";
    text += "MenuFontColor=" + hexColor(t.menuText) + "\n";
    text += "MenuBgColor=" + hexColor(t.menuBg) + "\n";
    text += "MenuFrameColor=" + hexColor(t.menuFrame) + "\n";
    text += "TextEditFontColor=" + hexColor(t.fieldText) + "\n";
    text += "TextEditBgColor=" + hexColor(t.fieldBg) + "\n";
    text += "TextEditFrameColor=" + hexColor(t.fieldFrame) + "\n";
    text += "ProgNameFontColor=" + hexColor(t.progText) + "\n";
    text += "ProgNameBgColor=" + hexColor(t.progBg) + "\n";
    text += "ProgNameFrameColor=" + hexColor(t.progFrame) + "\n";
    text += "ButtonFontColor=" + hexColor(t.label) + "\n";
    if (!t.highlight.empty()) text += "HighlightColor=" + t.highlight + "\n";
    std::FILE* f = std::fopen((folder + "/skin.txt").c_str(), "wb");
    if (!f) return false;
    ok &= std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok &= std::fclose(f) == 0;
    return ok;
}

Theme tolvaneTheme() {
    // Warm: walnut and charcoal panels, cream lettering, amber accents, 32-bit alpha bitmaps.
    Theme t;
    t.name = "Tolvane";
    t.base = hex(0x2A2420);
    t.baseDark = hex(0x1C1815);
    t.panel = hex(0x3A332D);
    t.panelDark = hex(0x2E2823);
    t.panelEdgeLight = hex(0x5A5047);
    t.panelEdgeDark = hex(0x14110F);
    t.strip = hex(0x4A2E1E);
    t.stripDark = hex(0x2C1A10);
    t.heading = hex(0xE8B25A);
    t.label = hex(0xEDE3D0);
    t.accent = hex(0xF0A030);
    t.accentDark = hex(0x8A5410);
    t.knobCapHi = hex(0xD8D4CC);
    t.knobCapLo = hex(0x7C766E);
    t.knobSkirt = hex(0x1E1B18);
    t.pointer = hex(0x1A1410);
    t.track = hex(0x1A1613);
    t.fieldBg = hex(0x15110E);
    t.fieldFrame = hex(0x0A0807);
    t.fieldText = hex(0xF0C070);
    t.menuBg = hex(0x1A1512);
    t.menuFrame = hex(0x0A0807);
    t.menuText = hex(0xEDE3D0);
    t.progBg = hex(0x0E1410);
    t.progFrame = hex(0x050705);
    t.progText = hex(0x9CF08C);
    t.aboutPaper = hex(0xF3EBDC);
    t.aboutInk = hex(0x3A2A1C);
    t.highlight = "0xFF9A2E";
    t.keyed = false;
    return t;
}

Theme nocturneTheme() {
    // Cool: slate-blue panels, white lettering, cyan accents, 24-bit bitmaps with the key colour.
    Theme t;
    t.name = "Nocturne";
    t.base = hex(0x1B2230);
    t.baseDark = hex(0x121722);
    t.panel = hex(0x263043);
    t.panelDark = hex(0x1E2636);
    t.panelEdgeLight = hex(0x435270);
    t.panelEdgeDark = hex(0x0B0E15);
    t.strip = hex(0x2E3B55);
    t.stripDark = hex(0x18202F);
    t.heading = hex(0x66D9EF);
    t.label = hex(0xDCE6F2);
    t.accent = hex(0x38C8F0);
    t.accentDark = hex(0x14607A);
    t.knobCapHi = hex(0x5A6680);
    t.knobCapLo = hex(0x242B3A);
    t.knobSkirt = hex(0x0E121B);
    t.pointer = hex(0xE8F6FF);
    t.track = hex(0x0F131C);
    t.fieldBg = hex(0x0C1018);
    t.fieldFrame = hex(0x05070B);
    t.fieldText = hex(0x7FE3FF);
    t.menuBg = hex(0x101522);
    t.menuFrame = hex(0x05070B);
    t.menuText = hex(0xDCE6F2);
    t.progBg = hex(0x0A0E16);
    t.progFrame = hex(0x030407);
    t.progText = hex(0x7FE3FF);
    t.aboutPaper = hex(0xE6EEF6);
    t.aboutInk = hex(0x1B2230);
    // Sends the controls through the key-colour path of argb(), so partly covered edge pixels turn
    // opaque or become the key.
    t.keyed = true;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvane-skingen <repository root>\n");
        return 2;
    }
    // Checked before the first file is written, so a missing font can't leave skins without
    // lettering behind.
    if (!text::available()) {
        std::fprintf(stderr, "tolvane-skingen: the embedded font is missing\n");
        return 1;
    }
    std::string root = argv[1];
    bool ok = generate(tolvaneTheme(), root + "/resources/skins/Tolvane");
    // The second skin is generated even if the first failed; either failure makes the exit code 1.
    ok &= generate(nocturneTheme(), root + "/tools/skinpack/sources/Nocturne");
    return ok ? 0 : 1;
}
