/*
 * Draws the strip's views and turns mouse input into calls: Label and WheelView call a stored
 * function, while PianoView presses and releases notes on the ComputerKeyboard it refers to.
 * Setters such as setText and setValue compare with the stored state first and mark the view dirty
 * only on a change; draw() then repaints from that state and clears the mark. The geometry helpers
 * serve both sides where input depends on position, so a wheel's slot and a piano's keys are hit
 * where they are painted.
 */
#include "tools/play/StripViews.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gui/Surface.h"
#include "tools/play/ComputerKeyboard.h"

using namespace strip;

// --- Label -------------------------------------------------------------------------

Label::Label(const CRect& r, std::string text, CHoriTxtAlign align) : CView(r), text_(std::move(text)), align_(align) {
    // A plain label takes no mouse input; setAction() turns it on.
    setMouseEnabled(false);
}

void Label::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    setDirty();
}

void Label::setColor(const CColor& c) {
    if (c == color_) return;
    color_ = c;
    setDirty();
}

// Even an empty function gives the label its box and mouse input, which is why mouse() tests
// action_ before calling it.
void Label::setAction(std::function<void()> action) {
    action_ = std::move(action);
    setMouseEnabled(true);
    boxed_ = true;
}

CRect Label::textRect() const {
    CRect r = size_;
    r.inset(boxed_ ? 2 : 4, 0);
    return r;
}

std::string Label::shownText() const {
    // Measured in the font that draw() sets; change the two together, or the shortened text no
    // longer fits its rectangle.
    return text::elide(text_, fontPixelSize(kNormalFontSmaller), int32_t(textRect().width()));
}

void Label::draw(CDrawContext* c) {
    c->setFillColor(fill_);
    c->fillRect(size_);
    if (boxed_) {
        c->setFrameColor(kEdge);
        c->drawRect(size_);
    }
    c->setFont(kNormalFontSmaller);
    c->setFontColor(color_);
    c->drawString(shownText().c_str(), textRect(), false, align_);
    setDirty(false);
}

void Label::mouse(CDrawContext*, CPoint&, int32_t buttons) {
    if (action_ && (buttons & kLButton)) action_();
}

// --- CaptionMenu ---------------------------------------------------------------------

namespace {
const char* const kMenuArrow = " \xE2\x96\xBE";
}

CaptionMenu::CaptionMenu(const CRect& r, CControlListener* listener, int32_t tag) : COptionMenu(r, listener, tag) {
    setStyle(kCheckStyle);
    setBackColor(kPanel);
    setFrameColor(kEdge);
    setFontColor(kText);
    setFont(kNormalFontSmaller);
    setHoriAlign(kLeftText);
}

void CaptionMenu::setCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    setDirty();
}

std::string CaptionMenu::shownCaption() const {
    const int32_t size = fontPixelSize(font_);
    // The 10 is the inset of 5 on either side in draw(). The arrow's width comes off before
    // shortening, so a long caption loses its own end and keeps the arrow: a width of 100 with an
    // arrow of 12 leaves 78. In a very narrow button the room would go negative, hence the clamp
    // to 0 below.
    const int32_t room = int32_t(size_.width()) - 10 - text::stringWidth(kMenuArrow, size);
    return text::elide(caption_, size, std::max(room, 0)) + kMenuArrow;
}

void CaptionMenu::draw(CDrawContext* c) {
    drawBackground(c);
    c->setFont(font_);
    c->setFontColor(fontColor_);
    CRect r = size_;
    r.inset(5, 0);
    c->drawString(shownCaption().c_str(), r, false, kLeftText);
    setDirty(false);
}

// --- LevelMeter ------------------------------------------------------------------------

LevelMeter::LevelMeter(const CRect& r) : CView(r) {}

// The threshold meets the floor: 1e-10 is exactly -200 dB, so the scale has no jump there and
// log10 never sees 0. Half of full scale, 0.5, gives about -6 dB.
float LevelMeter::toDb(float peak) { return peak > 1e-10f ? 20.0f * std::log10(peak) : -200.0f; }

// Each piece starts at the percentage where the one below ends (2.5, 7.5, 15, 30, 50), so the bar
// moves without jumps; a changed slope needs the offsets above it changed too. For example, -25 dB
// gives 5 * 2 + 30 = 40 percent, returned as 0.4.
float LevelMeter::deflection(float db) {
    // Percent of the scale, in straight pieces between the standard's points.
    float percent;
    if (db < -70.0f)
        percent = 0.0f;
    else if (db < -60.0f)
        percent = (db + 70.0f) * 0.25f;
    else if (db < -50.0f)
        percent = (db + 60.0f) * 0.5f + 2.5f;
    else if (db < -40.0f)
        percent = (db + 50.0f) * 0.75f + 7.5f;
    else if (db < -30.0f)
        percent = (db + 40.0f) * 1.5f + 15.0f;
    else if (db < -20.0f)
        percent = (db + 30.0f) * 2.0f + 30.0f;
    else if (db < 0.0f)
        percent = (db + 20.0f) * 2.5f + 50.0f;
    else
        percent = 100.0f;
    return percent / 100.0f;
}

// The fall happens per call, so calls must go on through silence or the bars stand still. After a
// peak of 1.0, calls with 0 show 0.8, 0.64, 0.512 and so on.
void LevelMeter::setPeaks(float left, float right) {
    const float in[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        // Rises at once, falls by a fifth a call (about 40 dB a second at the
        // window's refresh).
        const float shown = std::max(in[i], shown_[i] * 0.8f);
        // Smaller steps are stored without a repaint. In silence a step is a fifth of the shown
        // value, so repaints stop near 0.0005, about -66 dB, where the bar is almost down.
        if (std::fabs(shown - shown_[i]) > 1e-4f) setDirty();
        shown_[i] = shown;
        // Tests the incoming peak, not the decaying one, so a click can put the light out while
        // the bar is still falling.
        if (in[i] >= 1.0f && !clip_[i]) {
            clip_[i] = true;
            setDirty();
        }
    }
}

void LevelMeter::mouse(CDrawContext*, CPoint&, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    clip_[0] = clip_[1] = false;
    setDirty();
}

CRect LevelMeter::clipRect(int channel) const {
    const CCoord x = size_.left + 2 + channel * 8;
    return CRect(x, size_.top + 2, x + 7, size_.top + 8);
}

// Shares its columns with clipRect(): 7 wide, 8 apart, the bar starting 2 below the light.
CRect LevelMeter::barRect(int channel) const {
    const CCoord x = size_.left + 2 + channel * 8;
    return CRect(x, size_.top + 10, x + 7, size_.bottom - 5);
}

void LevelMeter::draw(CDrawContext* c) {
    c->setFillColor(kBack);
    c->fillRect(size_);
    const CRect scale = barRect(0);
    for (int i = 0; i < 2; ++i) {
        c->setFillColor(clip_[i] ? CColor{230, 60, 50, 255} : kPanel);
        c->fillRect(clipRect(i));
        const CRect bar = barRect(i);
        c->setFillColor(kPanel);
        c->fillRect(bar);
        const float db = toDb(shown_[i]);
        CRect lit = bar;
        // Measured up from the foot: in a bar 200 high, -20 dB lights the lower 100.
        lit.top = bar.bottom - CCoord(std::lround(deflection(db) * bar.height()));
        c->setFillColor(db >= 0.0f ? CColor{230, 60, 50, 255} : db > -6.0f ? kLit : CColor{90, 200, 120, 255});
        if (!lit.isEmpty()) c->fillRect(lit);
    }
    // The scale beside the bars.
    const CCoord tickLeft = barRect(1).right + 1;
    c->setFont(kNormalFontVerySmall);
    c->setFontColor(kDim);
    c->setFillColor(kDim);
    for (const Mark& m : kMarks) {
        // Goes through the same deflection() and bar height as the levels, so a tick lies level
        // with a bar at that value.
        const CCoord y = scale.bottom - CCoord(std::lround(deflection(m.db) * scale.height()));
        c->fillRect(CRect(tickLeft, y, tickLeft + 3, y + 1));
        if (!m.labelled) continue;
        const std::string text = m.db == 0.0f ? "0" : std::to_string(int(m.db));
        c->drawString(text.c_str(), CRect(tickLeft + 4, y - 6, size_.right, y + 6), false, kLeftText);
    }
    setDirty(false);
}

// --- WheelView ---------------------------------------------------------------------------

WheelView::WheelView(const CRect& r, Kind kind, std::string caption, std::function<void(float)> action)
    : CView(r), kind_(kind), caption_(std::move(caption)), action_(std::move(action)) {}

// Drags, wheel steps and the spring back all come through here. The value is stored before the
// action runs, so value() is already current inside it, and a repeated or clamped-away change does
// not call it.
void WheelView::setValue(float value) {
    value = std::min(std::max(value, lowest()), 1.0f);
    if (value == value_) return;
    value_ = value;
    setDirty();
    if (action_) action_(value_);
}

CRect WheelView::slotRect() const { return CRect(size_.left + 3, size_.top + 2, size_.right - 3, size_.bottom - 14); }

void WheelView::mouse(CDrawContext*, CPoint& where, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    if (kind_ == Kind::modulation && (buttons & kDoubleClick)) {
        setValue(0.0f);
        return;
    }
    // Only the starting point is noted, so the wheel does not jump to the pointer when pressed.
    dragging_ = true;
    pressY_ = where.v;
    pressValue_ = value_;
}

void WheelView::onMouseMoved(CDrawContext*, CPoint& where, int32_t buttons) {
    if (!dragging_ || !(buttons & kLButton)) return;
    const float range = 1.0f - lowest();
    const float travel = float(std::max<CCoord>(slotRect().height(), 1));
    // Reckoned from the press, not from the last move, so rounding does not add up; y grows
    // downwards, hence pressY_ - where.v. On a pitch wheel with a slot 100 high, 25 up from rest
    // gives 25 / 100 * 2 = 0.5.
    setValue(pressValue_ + float(pressY_ - where.v) / travel * range);
}

void WheelView::onMouseUp(CDrawContext*, CPoint&, int32_t) {
    dragging_ = false;
    if (kind_ == Kind::pitch) setValue(0.0f);
}

bool WheelView::onWheel(CDrawContext*, const CPoint&, float distance) {
    // The pitch wheel returns to 0 on a mouse release, which a wheel step does not bring, so it
    // would stay bent.
    if (kind_ != Kind::modulation) return false;
    setValue(value_ + distance / 32.0f);
    return true;
}

void WheelView::draw(CDrawContext* c) {
    c->setFillColor(kBack);
    c->fillRect(size_);
    const CRect slot = slotRect();
    c->setFillColor(kPanel);
    c->fillRect(slot);
    c->setFrameColor(kEdge);
    c->drawRect(slot);
    const float range = 1.0f - lowest();
    auto yOf = [&](float v) { return slot.bottom - CCoord(std::lround((v - lowest()) / range * slot.height())); };
    const CCoord rest = yOf(0.0f);  // the middle of the pitch wheel, the foot of the mod wheel
    // Kept 2 inside the slot because the handle reaches 2 to either side of it.
    const CCoord at = std::min(std::max(yOf(value_), slot.top + 2), slot.bottom - 2);
    // A pitch value may lie on either side of rest; min and max keep the rectangle upright.
    CRect lit(slot.left + 1, std::min(rest, at), slot.right - 1, std::max(rest, at));
    c->setFillColor(kLit);
    if (!lit.isEmpty()) c->fillRect(lit);
    if (kind_ == Kind::pitch) {
        c->setFillColor(kDim);
        c->fillRect(CRect(slot.left, rest, slot.right, rest + 1));
    }
    c->setFillColor(kText);
    c->fillRect(CRect(slot.left - 1, at - 2, slot.right + 1, at + 2));
    c->setFont(kNormalFontVerySmall);
    c->setFontColor(kDim);
    c->drawString(caption_.c_str(), CRect(size_.left, size_.bottom - 13, size_.right, size_.bottom), false,
                  kCenterText);
    setDirty(false);
}

// --- PianoView ---------------------------------------------------------------------------

PianoView::PianoView(const CRect& r, ComputerKeyboard& keyboard) : CView(r), keyboard_(keyboard) {}

// `i` counts semitones from the base note and offset 0 is taken as a C, so the pattern fits only a
// base note that is a C.
bool PianoView::isBlack(int i) {
    const int n = i % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

// A black key gets the index of the white key to its left: offset 13 gives 7 + 0 = 7. The 36
// offsets yield indices 0 to 20, the 21 widths keyRect() divides by.
int PianoView::whiteIndex(int i) {
    static const int w[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return i / 12 * 7 + w[i % 12];
}

CRect PianoView::keyRect(int i) const {
    const double whiteWidth = double(size_.width()) / 21.0;
    const int w = whiteIndex(i);
    if (!isBlack(i)) {
        // Both edges are rounded from exact multiples, so rounding leaves no gaps; the extra 1
        // lets neighbours share a frame line.
        return CRect(size_.left + CCoord(std::lround(w * whiteWidth)), size_.top,
                     size_.left + CCoord(std::lround((w + 1) * whiteWidth)) + 1, size_.bottom);
    }
    // Centred on the line between two white keys: with white keys 10 wide, offset 1 spans 7 to 13.
    const double centre = (w + 1) * whiteWidth;
    const double half = whiteWidth * 0.32;
    return CRect(size_.left + CCoord(std::lround(centre - half)), size_.top,
                 size_.left + CCoord(std::lround(centre + half)), size_.top + size_.height() * 6 / 10);
}

int PianoView::noteAt(const CPoint& p) const {
    for (int pass = 0; pass < 2; ++pass)  // black keys lie on top
        for (int i = 0; i < kKeys; ++i)
            if (isBlack(i) == (pass == 0) && keyRect(i).pointInside(p)) {
                const int note = keyboard_.baseNote() + i;
                // Keys above 127, the highest MIDI note, are drawn but do not play.
                return note <= 127 ? note : -1;
            }
    return -1;
}

void PianoView::draw(CDrawContext* c) {
    c->setFillColor(kBack);
    c->fillRect(size_);
    const int base = keyboard_.baseNote();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kKeys; ++i) {
            const bool black = isBlack(i);
            // White keys first, black ones over them: the reverse of the search order in noteAt().
            if (black != (pass == 1)) continue;
            const CRect k = keyRect(i);
            const bool held = keyboard_.isHeld(base + i);
            c->setFillColor(held ? kLit : black ? CColor{24, 24, 26, 255} : CColor{238, 236, 230, 255});
            c->fillRect(k);
            c->setFrameColor(CColor{60, 60, 64, 255});
            c->drawRect(k);
            // The keys that play it, the upper row's above the lower row's,
            // as they lie on the keyboard.
            const std::string keys = ComputerKeyboard::keysForOffset(i);
            c->setFont(kNormalFontVerySmall);
            c->setFontColor(black ? CColor{200, 200, 200, 255} : CColor{90, 90, 96, 255});
            CCoord bottom = k.bottom - 2;
            for (size_t n = 0; n < keys.size(); ++n) {
                const char ch = keys[n] >= 'a' && keys[n] <= 'z' ? char(keys[n] - 32) : keys[n];
                const char label[2] = {ch, 0};
                c->drawString(label, CRect(k.left, bottom - 12, k.right, bottom), false, kCenterText);
                bottom -= 12;
            }
            if (!black && (base + i) % 12 == 0) {
                CRect n(k.left, k.top + 2, k.right, k.top + 16);
                c->setFontColor(CColor{120, 120, 128, 255});
                c->drawString(ComputerKeyboard::noteName(base + i).c_str(), n, false, kCenterText);
            }
        }
    setDirty(false);
}

void PianoView::mouse(CDrawContext*, CPoint& where, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    last_ = where;
    press(noteAt(where));
}

void PianoView::onMouseMoved(CDrawContext*, CPoint& where, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    // A fast drag reports points far apart: every key on the way between
    // them sounds in turn, as a glissando on a keyboard does.
    const CCoord dx = where.h - last_.h, dy = where.v - last_.v;
    // One step per pixel along the longer axis, so no key is skipped: from (10, 50) to (40, 60)
    // takes 30 steps, the 15th at (25, 55). At least one step runs, so the final point is tested
    // even without movement.
    const CCoord steps = std::max<CCoord>(std::max(std::abs(dx), std::abs(dy)), 1);
    for (CCoord s = 1; s <= steps; ++s) {
        const CPoint p(last_.h + CCoord(std::lround(double(dx) * s / steps)),
                       last_.v + CCoord(std::lround(double(dy) * s / steps)));
        const int note = noteAt(p);
        // Staying on a key does not strike it again; leaving the keys gives -1, which releases the
        // note.
        if (note != mouseNote_) press(note);
    }
    last_ = where;
}

void PianoView::onMouseUp(CDrawContext*, CPoint&, int32_t) { press(-1); }

// The mouse holds at most one note: the old one is released before the new one sounds, and -1 only
// releases.
void PianoView::press(int note) {
    if (mouseNote_ >= 0) keyboard_.releaseNote(mouseNote_);
    mouseNote_ = note;
    if (note >= 0) keyboard_.pressNote(note);
    setDirty();
}
