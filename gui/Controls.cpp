/*
 * Draws the stock controls (text display, text edit, option menu, knobs, sliders, buttons, splash
 * screen) and turns presses, drags, wheel notches and keys into values reported to a
 * CControlListener. A handler typically writes value_, marks the view dirty and then calls
 * notifyListener(); the picture follows later, when the frame draws dirty views. For knobs,
 * sliders and the kick button, mouse() calls beginEdit() and raises a flag, onMouseMoved() works
 * only while the flag is up, and onMouseUp() lowers it and calls endEdit(). Text edits, menus and
 * splash screens also depend on the frame for focus, popups and the modal view, so they do nothing
 * on a press until they are attached.
 */
#include "gui/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/CFrame.h"

namespace {

// The value -1 is the default argument of CView::mouse() and means "ask the context". Without a
// context the answer is 0, so the handlers below see no left button and ignore the press.
int32_t resolveButtons(CDrawContext* context, int32_t buttons) {
    if (buttons == -1) return context ? context->getMouseButtons() : 0;
    return buttons;
}

// onWheel() receives no buttons, so Shift is taken from the state the frame last recorded. A
// control outside a frame gets coarse steps.
bool fineModifier(CControl* control) {
    CFrame* f = control->getFrame();
    return f && (f->getCurrentMouseButtons() & kShift);
}

// "%.3f" without the C locale.
void formatValue(float value, char* out) {
    double v = value;
    // Only NaN differs from itself; it is shown as 0.000.
    if (!(v == v)) v = 0.0;
    bool negative = v < 0;
    // Works on the magnitude in whole thousandths, so integer division gives both halves of the
    // text. For -0.0625 the product is 62.5, llround() gives 63 and the output is "-0.063".
    long long scaled = std::llround(std::fabs(v) * 1000.0);
    if (scaled > 999999999999LL) scaled = 999999999999LL;
    // The sign is printed apart from the number because scaled has none. It is dropped when the
    // value rounds to zero: -0.0002 gives "0.000", not "-0.000". The output buffer must hold 64
    // bytes.
    std::snprintf(out, 64, "%s%lld.%03lld", negative && scaled ? "-" : "", scaled / 1000, scaled % 1000);
}

// Encodes c as UTF-8 and inserts it at byte offset `at`, not necessarily at the end. `inserted`
// returns the byte count by which the caller moves its caret: 0xE9 becomes the two bytes C3 A9. A
// value of 0x110000 or more inserts nothing and returns 0.
void appendUtf8(std::string& s, size_t at, uint32_t c, size_t& inserted) {
    char buf[4];
    size_t n = 0;
    if (c < 0x80) {
        buf[n++] = char(c);
    } else if (c < 0x800) {
        buf[n++] = char(0xC0 | (c >> 6));
        buf[n++] = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        buf[n++] = char(0xE0 | (c >> 12));
        buf[n++] = char(0x80 | ((c >> 6) & 0x3F));
        buf[n++] = char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        buf[n++] = char(0xF0 | (c >> 18));
        buf[n++] = char(0x80 | ((c >> 12) & 0x3F));
        buf[n++] = char(0x80 | ((c >> 6) & 0x3F));
        buf[n++] = char(0x80 | (c & 0x3F));
    }
    s.insert(at, buf, n);
    inserted = n;
}

// True for the second and later bytes of a UTF-8 character (bit pattern 10xxxxxx). Caret moves and
// deletions skip these, so that caret_ stays on the first byte of a character.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Maps the value to 0..1 within its range, clamped at both ends. An empty or reversed range gives
// 0 instead of a division by zero; the negated test also catches a NaN limit.
float normalised(float value, float vmin, float vmax) {
    if (!(vmax > vmin)) return 0.0f;
    float f = (value - vmin) / (vmax - vmin);
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

}  // namespace

// --- CControl stepping ---------------------------------------------------------

void CControl::stepValue(CDrawContext* context, float steps, bool fine, bool asGesture) {
    // With a step count, one step is the range divided by the count, and both wheelInc_ and `fine`
    // are ignored: a range of 0..10 in 5 steps moves by 2. A continuous value over 0..1 with
    // wheelInc_ 0.1 moves by 0.1, or by 0.01 when fine.
    const float step = stepCount_ > 0 ? (vmax_ - vmin_) / float(stepCount_)
                                      : wheelInc_ * (fine ? 0.1f : 1.0f) * (vmax_ - vmin_);
    const float v = std::min(vmax_, std::max(vmin_, value_ + steps * step));
    // At the end of the range nothing has moved, so no gesture is opened and the listener is not
    // called.
    if (v == value_) return;
    // The gesture opens before the value is written and closes after the notification, so a
    // listener sees begin, change and end in that order.
    if (asGesture) beginEdit();
    value_ = v;
    setDirty(true);
    notifyListener(context);
    if (asGesture) endEdit();
}

// An arrow key counts as used even when the value is already at its limit; -1 lets the frame offer
// the key elsewhere.
int32_t CControl::stepByArrowKey(const CKeyCode& key) {
    const float dir = key.virt == kKeyUp || key.virt == kKeyRight   ? 1.0f
                      : key.virt == kKeyDown || key.virt == kKeyLeft ? -1.0f
                                                                    : 0.0f;
    if (dir == 0.0f) return -1;
    // The last argument is false: key steps report a value change without a surrounding
    // beginEdit()/endEdit(), unlike wheel steps.
    stepValue(frame_ ? frame_->getDrawContext() : nullptr, dir, (key.modifier & kKeyModShift) != 0, false);
    return 1;
}

// --- CParamDisplay -------------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, 0, background), style_(style) {
    // Replaces the 0.5 that CControl starts with.
    defaultValue_ = 0.0f;
}

CParamDisplay::~CParamDisplay() = default;

// A bitmap replaces everything else: neither the fill nor the frame is drawn with it. Without one,
// a transparent view paints nothing here, so what lies beneath it shows through.
void CParamDisplay::drawBackground(CDrawContext* context) {
    if (background_) {
        background_->draw(context, size_);
        return;
    }
    if (transparent_) return;
    context->setFillColor(backColor_);
    context->fillRect(size_);
    if (!(style_ & kNoFrame)) {
        if (style_ & (k3DIn | k3DOut)) {
            // Bevel: the light edge top left for raised, bottom right for sunken.
            CColor light{255, 255, 255, 96}, dark{0, 0, 0, 128};
            // k3DIn decides both edges, so it wins when both bevel styles are set.
            CColor tl = (style_ & k3DIn) ? dark : light, br = (style_ & k3DIn) ? light : dark;
            context->setFrameColor(tl);
            context->drawLine(CPoint(size_.left, size_.top), CPoint(size_.right - 1, size_.top));
            context->drawLine(CPoint(size_.left, size_.top), CPoint(size_.left, size_.bottom - 1));
            context->setFrameColor(br);
            context->drawLine(CPoint(size_.left, size_.bottom - 1), CPoint(size_.right - 1, size_.bottom - 1));
            context->drawLine(CPoint(size_.right - 1, size_.top), CPoint(size_.right - 1, size_.bottom - 1));
        } else {
            context->setFrameColor(frameColor_);
            context->setLineWidth(1);
            context->drawRect(size_);
        }
    }
}

// Draws one line of text in textArea(), which COptionMenu overrides to keep clear of its arrow.
// The font must be set before anything is measured, since the shrinking loop and elide() both use
// the context's current font.
void CParamDisplay::drawText(CDrawContext* context, const char* text) {
    if (!text || !*text) return;
    CRect r = textArea();
    // Text aligned to a side is kept off the border; centred text keeps the full width.
    if (horiAlign_ != kCenterText) r.inset(2, 0);
    int32_t size = fontPixelSize(font_);
    context->setFont(font_, size);
    // Measured at the size it is drawn (the zoomed one), so it fits at every zoom.
    if (shrinksText())
        while (size > kSmallestShrunkText && context->getStringWidth(text) > r.width() - 2)
            context->setFont(font_, --size);
    // Too long for the field: the start and an ellipsis, not a text cut at
    // both ends.
    const std::string shown = context->elide(text, r.width() - 2);
    // From here text points into `shown`, which therefore has to stay alive until both
    // drawString() calls are done.
    text = shown.c_str();
    if (style_ & kShadowText) {
        // The shadow goes first, one pixel right and down, so that the text proper covers it.
        CRect s = r;
        s.offset(1, 1);
        context->setFontColor(shadowColor_);
        context->drawString(text, s, false, horiAlign_);
    }
    context->setFontColor(fontColor_);
    context->drawString(text, r, false, horiAlign_);
}

// The dirty flag is cleared even when the style or a null context prevents drawing; otherwise the
// view would stay dirty and be taken up again in each idle.
void CParamDisplay::draw(CDrawContext* context) {
    if (context && !(style_ & kNoDrawStyle)) {
        drawBackground(context);
        if (!(style_ & kNoTextStyle)) {
            // The converter is not told the buffer's size and must stay within these 256 bytes.
            // The zero fill means that one which writes nothing shows no text, and the last byte
            // is forced to zero below in case it filled the whole buffer.
            char text[256] = {0};
            if (stringConvert_)
                stringConvert_(value_, text);
            else
                formatValue(value_, text);
            text[255] = 0;
            drawText(context, text);
        }
    }
    setDirty(false);
}

// --- CTextEdit -----------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text,
                     CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style) {
    // CParamDisplay passes no listener and tag 0 to CControl, so both are set here.
    listener_ = listener;
    tag_ = tag;
    setText(text);
}

CTextEdit::~CTextEdit() {
    // The backend was given this object by beginTextEdit(), so a native edit still open is ended,
    // without commit, before the object goes.
    if (editing_ && native_ && frame_ && frame_->getBackend()) frame_->getBackend()->endTextEdit(this, false);
}

// Null counts as empty text, and the length limit is in bytes. Setting the same text again does
// not mark the view dirty. A running edit works on its own editBuffer_, so it is not disturbed by
// this call, and committing it replaces the text set here.
void CTextEdit::setText(const char* text) {
    std::string s = text ? std::string(text) : std::string();
    if (s.size() > kMaxText) s.resize(kMaxText);
    if (s != text_) {
        text_ = s;
        setDirty(true);
    }
}

// The caller's buffer needs room for kMaxText bytes plus the terminating zero.
void CTextEdit::getText(char* text) const {
    if (!text) return;
    std::memcpy(text, text_.c_str(), text_.size() + 1);
}

void CTextEdit::draw(CDrawContext* context) {
    if (!context || (style_ & kNoDrawStyle)) {
        setDirty(false);
        return;
    }
    drawBackground(context);
    // During a native edit the frame keeps drawing the old text_, as the typing happens in the
    // backend's control. Only an in-place edit goes on to draw editBuffer_.
    if (!editing_ || native_) {
        if (!(style_ & kNoTextStyle)) drawText(context, text_.c_str());
        setDirty(false);
        return;
    }
    // In-place editing: the typed text, the selection and a caret.
    context->setFont(font_);
    CRect r = size_;
    r.inset(2, 0);
    // The text is placed by hand and drawn left-aligned at x, so that selection, text and caret
    // share one origin. With r starting at 2 and 96 wide, a 40 pixel text starts at 30 when
    // centred and at 58 when right-aligned.
    CCoord width = context->getStringWidth(editBuffer_.c_str());
    CCoord x = horiAlign_ == kCenterText ? r.left + (r.width() - width) / 2
                                         : horiAlign_ == kRightText ? r.right - width : r.left;
    // The selection is the font colour at low alpha, filled before the text so that the letters on
    // it keep their full strength.
    if (selectAll_ && !editBuffer_.empty()) {
        context->setFillColor(CColor{fontColor_.red, fontColor_.green, fontColor_.blue, 80});
        context->fillRect(CRect(x - 1, r.top + 1, x + width + 1, r.bottom - 1));
    }
    context->setFontColor(fontColor_);
    context->drawString(editBuffer_.c_str(), CRect(x, r.top, x + width + 1, r.bottom), false, kLeftText);
    // caret_ is a byte offset, so its x is the measured width of the bytes before it.
    CCoord caretX = x + context->getStringWidth(editBuffer_.substr(0, caret_).c_str());
    context->setFrameColor(fontColor_);
    context->setLineWidth(1);
    context->drawLine(CPoint(caretX, r.top + 2), CPoint(caretX, r.bottom - 3));
    setDirty(false);
}

// A press during an edit is ignored, so it neither restarts the edit nor moves the caret.
void CTextEdit::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    buttons = resolveButtons(context, buttons);
    if (!(buttons & kLButton) || editing_) return;
    takeFocus(context);
}

// Starts an edit on a copy of the text, which leaves text_ untouched should the edit be cancelled.
// The whole text begins selected with the caret at its end, so the first typed character replaces
// it.
void CTextEdit::takeFocus(CDrawContext* context) {
    if (editing_ || !frame_) return;
    // Set before the frame is called, so that a nested takeFocus() returns at the top instead of
    // starting a second edit.
    editing_ = true;
    editBuffer_ = text_;
    caret_ = editBuffer_.size();
    selectAll_ = true;
    beginEdit();
    frame_->setFocusView(this);
    // The backend may decline a native edit control. The edit then runs in place: the window is
    // asked for the keyboard and the keys arrive through onKeyDown().
    native_ = frame_->getBackend() && frame_->getBackend()->beginTextEdit(this);
    if (!native_ && frame_->getBackend()) frame_->getBackend()->wantKeyboard(true);
    setDirty(true);
}

// Moving the focus elsewhere keeps what was typed; only an explicit cancel discards it.
void CTextEdit::looseFocus(CDrawContext* context) { endEditing(true); }

// Closes the native control or gives the keyboard back, releases the focus, and then stores and
// reports the text when committing.
void CTextEdit::endEditing(bool commit) {
    if (!editing_) return;
    // Cleared first because giving up the focus below can lead back here through looseFocus(); the
    // second call then finds no edit and returns.
    editing_ = false;
    if (frame_ && frame_->getBackend()) {
        if (native_)
            frame_->getBackend()->endTextEdit(this, commit);
        else
            frame_->getBackend()->wantKeyboard(false);
    }
    native_ = false;
    // Held in a local so that the draw context for the listener can still be found if frame_ is
    // cleared along the way.
    CFrame* frame = frame_;
    if (frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
    setDirty(true);
    // The listener is called on each commit, even when the text is the same as before. A cancel
    // leaves text_ alone and skips the call.
    if (commit) {
        std::string s = editBuffer_;
        if (s.size() > kMaxText) s.resize(kMaxText);
        text_ = s;
        notifyListener(frame ? frame->getDrawContext() : nullptr);
    }
    // Closes the gesture begun in takeFocus() for commit and cancel alike. It runs on this object
    // after the listener has returned, so a listener that removes the view relies on the frame
    // holding back the release until the event ends.
    endEdit();
}

// Handles keys for in-place editing only; with a native control they are passed on. While an edit
// runs here each key reports 1, even one that changes nothing, so typing does not trigger
// shortcuts.
int32_t CTextEdit::onKeyDown(CKeyCode& key) {
    if (!editing_ || native_) return -1;
    if (key.virt == kKeyReturn || key.virt == kKeyEnter) {
        endEditing(true);
        return 1;
    }
    if (key.virt == kKeyEscape) {
        endEditing(false);
        return 1;
    }
    // Any key drops the selection, and `replace` remembers that there was one. A plain caret move
    // then starts from the caret's place, while typing and deleting affect the whole text.
    bool replace = selectAll_;
    selectAll_ = false;
    switch (key.virt) {
        case kKeyBack:
            if (replace) {
                editBuffer_.clear();
                caret_ = 0;
            } else if (caret_ > 0) {
                // Steps back to the first byte of the previous character and erases all of it.
                // With the bytes C3 A9 and the caret at 2, start goes from 1 to 0 and both bytes
                // are removed.
                size_t start = caret_ - 1;
                while (start > 0 && isContinuation(editBuffer_[start])) --start;
                editBuffer_.erase(start, caret_ - start);
                caret_ = start;
            }
            break;
        case kKeyDelete:
            if (replace) {
                editBuffer_.clear();
                caret_ = 0;
            } else if (caret_ < editBuffer_.size()) {
                // The same in the other direction: `end` passes the continuation bytes of the
                // character after the caret, and the caret stays where it is.
                size_t end = caret_ + 1;
                while (end < editBuffer_.size() && isContinuation(editBuffer_[end])) ++end;
                editBuffer_.erase(caret_, end - caret_);
            }
            break;
        case kKeyLeft:
            if (caret_ > 0) {
                --caret_;
                while (caret_ > 0 && isContinuation(editBuffer_[caret_])) --caret_;
            }
            break;
        case kKeyRight:
            if (caret_ < editBuffer_.size()) {
                ++caret_;
                while (caret_ < editBuffer_.size() && isContinuation(editBuffer_[caret_])) ++caret_;
            }
            break;
        case kKeyHome: caret_ = 0; break;
        case kKeyEnd: caret_ = editBuffer_.size(); break;
        default: {
            // Space is recognised by its virtual key, other text by its character code. Control
            // codes, 127 (delete) and combinations with Control or Command insert nothing.
            int32_t c = key.virt == kKeySpace ? ' ' : key.character;
            if (c >= 32 && c != 127 && !(key.modifier & (kKeyModControl | kKeyModCommand))) {
                if (replace) {
                    editBuffer_.clear();
                    caret_ = 0;
                }
                size_t n = 0;
                // The character is tried on a copy, so one that would push the text over kMaxText
                // bytes is dropped whole and never leaves half a UTF-8 sequence behind.
                std::string probe = editBuffer_;
                appendUtf8(probe, caret_, uint32_t(c), n);
                if (probe.size() <= kMaxText) {
                    editBuffer_ = probe;
                    caret_ += n;
                }
            } else if (replace) {
                selectAll_ = true;  // an ignored key keeps the selection
            }
            break;
        }
    }
    setDirty(true);
    return 1;
}

// --- COptionMenu ---------------------------------------------------------------

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* bgWhenClick, int32_t style)
    : CParamDisplay(size, background, style) {
    listener_ = listener;
    tag_ = tag;
    // The menu holds its own reference to the pressed picture and drops it in the destructor.
    if (bgWhenClick) {
        bgWhenClick->remember();
        bgWhenClick_ = bgWhenClick;
    }
    // value_ normally mirrors the current index, and -1 stands for no entry chosen.
    value_ = -1.0f;
}

COptionMenu::~COptionMenu() {
    if (bgWhenClick_) bgWhenClick_->forget();
}

// A negative index or one past the end appends. entries_ and checked_ run in parallel, so each
// insertion or removal has to touch both.
bool COptionMenu::addEntry(const char* text, int32_t index) {
    if (!text) return false;
    std::string s(text);
    // This cap lets getEntry() fill a 256 byte buffer, terminating zero included.
    if (s.size() > 255) s.resize(255);
    if (index < 0 || index >= int32_t(entries_.size())) {
        entries_.push_back(s);
        checked_.push_back(false);
    } else {
        entries_.insert(entries_.begin() + index, s);
        checked_.insert(checked_.begin() + index, false);
        // An entry inserted at or before the current one pushes it down, so the index moves along
        // and the same entry stays chosen.
        if (current_ >= index) setCurrent(current_ + 1);
    }
    setDirty(true);
    return true;
}

// A separator is an ordinary entry with the text "-". It takes up an index, and other methods
// recognise it by that text alone.
bool COptionMenu::addSeparator() { return addEntry("-"); }

bool COptionMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= int32_t(entries_.size())) return false;
    entries_.erase(entries_.begin() + index);
    checked_.erase(checked_.begin() + index);
    // Keeps current_ inside the list, since draw() indexes entries_ with it. Removing the only
    // entry turns 0 into -1, which means nothing is chosen.
    if (current_ >= int32_t(entries_.size())) current_ = int32_t(entries_.size()) - 1;
    value_ = float(current_);
    setDirty(true);
    return true;
}

bool COptionMenu::removeAllEntry() {
    entries_.clear();
    checked_.clear();
    current_ = -1;
    value_ = -1.0f;
    setDirty(true);
    return true;
}

// A bad index still writes an empty string, so the caller's buffer is valid text either way. The
// buffer needs 256 bytes.
bool COptionMenu::getEntry(int32_t index, char* text) const {
    if (!text) return false;
    if (index < 0 || index >= int32_t(entries_.size())) {
        text[0] = 0;
        return false;
    }
    std::memcpy(text, entries_[size_t(index)].c_str(), entries_[size_t(index)].size() + 1);
    return true;
}

std::string COptionMenu::getEntry(int32_t index) const {
    return index >= 0 && index < int32_t(entries_.size()) ? entries_[size_t(index)] : std::string();
}

// Without separators the result is the number of real entries before the current one: in "A", "-",
// "B" with "B" chosen, current_ is 2 and the result is 1.
int32_t COptionMenu::getCurrent(char* text, bool countSeparator) const {
    if (text) getEntry(current_, text);
    if (countSeparator || current_ < 0) return current_;
    int32_t n = 0;
    for (int32_t i = 0; i < current_; ++i)
        if (entries_[size_t(i)] != "-") ++n;
    return n;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator) {
    if (!countSeparator) {
        int32_t seen = -1;
        for (int32_t i = 0; i < int32_t(entries_.size()); ++i)
            if (entries_[size_t(i)] != "-" && ++seen == index) {
                index = i;
                break;
            }
        if (seen != index) return false;
    }
    // An index outside the list leaves the old choice in place. A valid one updates current_ and
    // value_ together but does not tell the listener, which is left to popup().
    if (index < 0 || index >= int32_t(entries_.size())) return false;
    current_ = index;
    value_ = float(index);
    setDirty(true);
    return true;
}

// Needs no redraw: draw() shows no check marks, and popup() reads them when the menu opens.
bool COptionMenu::checkEntry(int32_t index, bool checked) {
    if (index < 0 || index >= int32_t(entries_.size())) return false;
    checked_[size_t(index)] = checked;
    return true;
}

bool COptionMenu::checkEntryAlone(int32_t index) {
    if (index < 0 || index >= int32_t(entries_.size())) return false;
    for (size_t i = 0; i < checked_.size(); ++i) checked_[i] = int32_t(i) == index;
    return true;
}

bool COptionMenu::isCheckEntry(int32_t index) const {
    return index >= 0 && index < int32_t(checked_.size()) && checked_[size_t(index)];
}

// Rounds to the nearest index, so 1.6 chooses entry 2. A value that matches no entry is stored as
// it is and current_ does not change.
void COptionMenu::setValue(float value) {
    int32_t index = int32_t(std::lround(value));
    if (!setCurrent(index)) value_ = value;
}

void COptionMenu::draw(CDrawContext* context) {
    if (!context || (style_ & kNoDrawStyle)) {
        setDirty(false);
        return;
    }
    if (open_ && bgWhenClick_)
        bgWhenClick_->draw(context, size_);
    else
        drawBackground(context);
    if (!(style_ & kNoTextStyle) && current_ >= 0) drawText(context, entries_[size_t(current_)].c_str());
    setDirty(false);
}

// Only a menu with a bitmap, and more than twice as wide as high, gives up room for the arrow. At
// 100 by 18 pixels it loses max(6, 12) = 12, leaving 88 for the text.
CRect COptionMenu::textArea() const {
    CRect r = size_;
    // The arrow of a menu bitmap sits in about two thirds of its height at the right.
    if (background_ && r.width() > 2 * r.height()) r.right -= std::max<CCoord>(6, r.height() * 2 / 3);
    return r;
}

// The menu runs to its end inside this call and takes the release of the press, so there is no
// drag state to keep.
void COptionMenu::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    buttons = resolveButtons(context, buttons);
    if (!(buttons & kLButton)) return;
    takeFocus(context);
}

// Taking the focus opens the menu at the control's lower left corner.
void COptionMenu::takeFocus(CDrawContext* context) { popup(context, CPoint(size_.left, size_.bottom)); }

void COptionMenu::looseFocus(CDrawContext* context) {
    open_ = false;
    setDirty(true);
}

// Builds a request with the colours and font size only; the caller fills in entries and position.
// Alpha is forced to 255, so translucent button colours become solid in the menu. The highlighted
// row swaps ink and paper, and an edge equal to the paper is replaced by the ink so that the
// border can be seen.
PopupMenuRequest popupRequestInColours(const CColor& ink, const CColor& paper, const CColor& edge, int32_t fontSize) {
    auto opaque = [](CColor c) {
        c.unused = 255;
        return c;
    };
    PopupMenuRequest request;
    request.fontSize = fontSize;
    request.background = opaque(paper);
    request.text = opaque(ink);
    request.frame = opaque(edge == paper ? ink : edge);
    request.highlight = opaque(ink);
    request.highlightText = opaque(paper);
    return request;
}

// Shows the menu and waits for the choice. lastResult_ stays at -1 unless a real entry is picked.
bool COptionMenu::popup(CDrawContext* context, const CPoint& where) {
    lastResult_ = -1;
    if (!frame_ || entries_.empty()) return false;
    // The popup wears the button's colours.
    PopupMenuRequest request = popupRequestInColours(fontColor_, backColor_, frameColor_, fontPixelSize(font_));
    request.entries = entries_;
    request.checked.resize(entries_.size());
    // With kCheckStyle the current entry is ticked in addition to those marked by checkEntry().
    for (size_t i = 0; i < entries_.size(); ++i)
        request.checked[i] = checked_[i] || ((style_ & kCheckStyle) && int32_t(i) == current_);
    request.current = current_;
    request.itemsPerColumn = itemsPerColumn_;
    request.position = where;
    open_ = true;
    setDirty(true);
    // popupMenu() is modal and other code can run meanwhile, so the frame is kept in a local in
    // case frame_ is cleared before the notification.
    CFrame* frame = frame_;
    int32_t result = frame->popupMenu(request);
    open_ = false;
    setDirty(true);
    // The range is tested against the list as it is after the menu closes. A cancelled menu (-1)
    // or a separator changes nothing and is not reported.
    if (result < 0 || result >= int32_t(entries_.size()) || entries_[size_t(result)] == "-") return false;
    lastResult_ = result;
    setCurrent(result);
    // Picking the entry that was already current is reported too.
    notifyListener(context ? context : frame->getDrawContext());
    return true;
}

// --- CKnob ---------------------------------------------------------------------

CKnob::CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(size, listener, tag, background) {}

CKnob::~CKnob() = default;

void CKnob::draw(CDrawContext* context) {
    if (!context) return;
    if (background_) {
        background_->draw(context, size_);
    } else {
        // The dial is the largest circle that fits, centred: in a 40 by 30 view d is 30 and the
        // circle starts 5 pixels from the left.
        const CCoord d = std::min(size_.width(), size_.height());
        const CRect dial(size_.left + (size_.width() - d) / 2, size_.top + (size_.height() - d) / 2,
                         size_.left + (size_.width() - d) / 2 + d, size_.top + (size_.height() - d) / 2 + d);
        context->setFillColor(fillColor_);
        context->fillEllipse(dial);
        context->setFrameColor(pointerColor_);
        context->drawEllipse(dial);
    }
    // A plain pointer over 270 degrees, 7:30 to 4:30.
    double a = (225.0 - 270.0 * normalised(value_, vmin_, vmax_)) * 3.14159265358979 / 180.0;
    // The angle a is 225 degrees at the minimum, 90 (straight up) in the middle and -45 at the
    // maximum. The sine is subtracted below because vertical coordinates grow downwards.
    double cx = (size_.left + size_.right) * 0.5, cy = (size_.top + size_.bottom) * 0.5;
    double r = std::min(size_.width(), size_.height()) * 0.4;
    context->setFrameColor(pointerColor_);
    context->drawLine(CPoint(CCoord(cx), CCoord(cy)),
                      CPoint(CCoord(std::lround(cx + r * std::cos(a))), CCoord(std::lround(cy - r * std::sin(a)))));
    setDirty(false);
}

void CKnob::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    buttons = resolveButtons(context, buttons);
    if (!(buttons & kLButton)) return;
    // A reset to the default ends the press here, before beginEdit(), so the moves that follow do
    // not drag the knob.
    if (checkDefaultValue(context, buttons)) return;
    beginEdit();
    dragging_ = true;
    lastPoint_ = where;
    dragValue_ = value_;
}

// Each move adds its own vertical distance, upwards being positive, so pressing or releasing Shift
// midway changes the speed without a jump. If dragRange_ were 200, moving up 20 pixels would add a
// tenth of the range, or a hundredth with Shift.
void CKnob::onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!dragging_) return;
    float range = float(dragRange_) * ((buttons & kShift) ? 10.0f : 1.0f);
    dragValue_ += float(lastPoint_.v - where.v) / range * (vmax_ - vmin_);
    // dragValue_ is kept apart from value_, so the drag goes on from its own position even if the
    // listener alters value_. Clamping it means that turning back at an end takes effect at once.
    dragValue_ = std::min(vmax_, std::max(vmin_, dragValue_));
    lastPoint_ = where;
    if (dragValue_ != value_) {
        value_ = dragValue_;
        setDirty(true);
        notifyListener(context);
    }
}

void CKnob::onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!dragging_) return;
    dragging_ = false;
    endEdit();
}

// Each wheel event is a complete gesture of its own. It counts as used even at the end of the
// range.
bool CKnob::onWheel(CDrawContext* context, const CPoint& where, float distance) {
    stepValue(context, distance, fineModifier(this), true);
    return true;
}

int32_t CKnob::onKeyDown(CKeyCode& key) { return stepByArrowKey(key); }

// --- CAnimKnob -----------------------------------------------------------------

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                     CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background),
      subPixmaps_(subPixmaps < 1 ? 1 : subPixmaps),
      heightOfOneImage_(heightOfOneImage < 0 ? 0 : heightOfOneImage),
      offset_(offset) {}

CAnimKnob::~CAnimKnob() = default;

// Rounds to the nearest picture. With 11 pictures a value halfway gives 0.5 * 10 + 0.5 = 5.5, so
// picture 5; the maximum gives 10, the last one, and never goes beyond the strip.
int32_t CAnimKnob::currentImage() const {
    if (subPixmaps_ <= 1) return 0;
    return int32_t(normalised(value_, vmin_, vmax_) * float(subPixmaps_ - 1) + 0.5f);
}

// The pictures are stacked vertically in one bitmap, so the chosen one is reached by shifting the
// source down: picture 5 at 40 pixels each starts 200 below offset_.
void CAnimKnob::draw(CDrawContext* context) {
    if (!background_) {  // no film strip: a plain dial
        CKnob::draw(context);
        return;
    }
    if (context)
        background_->draw(context, size_, CPoint(offset_.h, offset_.v + currentImage() * heightOfOneImage_));
    setDirty(false);
}

// --- CSlider -------------------------------------------------------------------

CSlider::CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                 CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style)
    : CControl(size, listener, tag, background), offset_(offset), minPos_(minPos), maxPos_(maxPos), style_(style) {
    // kHorizontal alone decides the direction; a style with neither flag is vertical.
    vertical_ = (style & kHorizontal) == 0;
    setHandle(handle);
}

CSlider::~CSlider() {
    if (handle_) handle_->forget();
}

void CSlider::setHandle(CBitmap* handle) {
    // The new bitmap is referenced before the old one is released, so setting the same handle
    // again cannot delete it in between.
    if (handle) handle->remember();
    if (handle_) handle_->forget();
    handle_ = handle;
    setDirty(true);
}

namespace {
// Whether the value grows as the coordinate shrinks (0 at the bottom or right).
bool inverted(bool vertical, int32_t style) { return vertical ? !(style & kTop) : (style & kRight) != 0; }
}  // namespace

// Gives the handle's leading edge as a frame coordinate between minPos_ and maxPos_, not one
// relative to the view. With 10..110, a vertical slider without kTop and a value of 0.25 in 0..1,
// f becomes 0.75 and the position 85.
int32_t CSlider::handlePosition() const {
    float f = normalised(value_, vmin_, vmax_);
    if (inverted(vertical_, style_)) f = 1.0f - f;
    return minPos_ + int32_t(std::lround(f * float(maxPos_ - minPos_)));
}

// The inverse of handlePosition(): in the same example, 85 gives back 0.25. Positions beyond the
// ends are clamped, and a slider with no travel returns its present value, so a press cannot
// change it.
float CSlider::valueAt(int32_t pos) const {
    int32_t range = maxPos_ - minPos_;
    if (range <= 0) return value_;
    float f = float(pos - minPos_) / float(range);
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    if (inverted(vertical_, style_)) f = 1.0f - f;
    return vmin_ + f * (vmax_ - vmin_);
}

void CSlider::draw(CDrawContext* context) {
    if (!context) return;
    if (background_) background_->draw(context, size_, offset_);
    if (handle_) {
        int32_t pos = handlePosition();
        // Along the slider the handle's place is absolute; across it, offsetHandle_ counts from
        // the view's edge.
        CRect r = vertical_ ? CRect(size_.left + offsetHandle_.h, pos, size_.left + offsetHandle_.h + handle_->getWidth(),
                                    pos + handle_->getHeight())
                            : CRect(pos, size_.top + offsetHandle_.v, pos + handle_->getWidth(),
                                    size_.top + offsetHandle_.v + handle_->getHeight());
        handle_->draw(context, r);
    }
    setDirty(false);
}

void CSlider::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    buttons = resolveButtons(context, buttons);
    if (!(buttons & kLButton)) return;
    if (checkDefaultValue(context, buttons)) return;
    beginEdit();
    dragging_ = true;
    lastPoint_ = where;
    int32_t coord = vertical_ ? where.v : where.h;
    int32_t pos = handlePosition();
    int32_t handleSize = handle_ ? (vertical_ ? handle_->getHeight() : handle_->getWidth()) : 0;
    // grab_ is the distance from the handle's leading edge to the mouse. A press on the handle
    // keeps that distance and leaves the value alone. A press elsewhere centres the handle on the
    // mouse: with a 20 pixel handle, pressing at 50 sets grab_ to 10 and takes the value at 40.
    if (coord >= pos && coord < pos + handleSize) {
        grab_ = coord - pos;
    } else {
        grab_ = handleSize / 2;
        float v = valueAt(coord - grab_);
        if (v != value_) {
            value_ = v;
            setDirty(true);
            notifyListener(context);
        }
    }
    // Read last, so that a fine drag starts from the value after any jump.
    dragValue_ = value_;
}

void CSlider::onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!dragging_) return;
    int32_t coord = vertical_ ? where.v : where.h;
    int32_t last = vertical_ ? lastPoint_.v : lastPoint_.h;
    // Stored before the early returns, so the next move is measured from here.
    lastPoint_ = where;
    if (coord == last) return;  // no movement along the slider
    float v;
    const bool fine = (buttons & kShift) != 0;
    if (fine) {
        int32_t range = maxPos_ - minPos_;
        if (range <= 0) return;
        // A fine move is relative and ten times slower: 10 pixels on a travel of 100 change the
        // value by a hundredth of its range. The sign flips when the value grows towards smaller
        // coordinates.
        float delta = float(coord - last) / float(range) / 10.0f * (vmax_ - vmin_);
        if (inverted(vertical_, style_)) delta = -delta;
        v = std::min(vmax_, std::max(vmin_, dragValue_ + delta));
    } else {
        // A normal move is absolute: the handle stays under the mouse, and after an overshoot it
        // waits at the end until the mouse comes back to it.
        v = valueAt(coord - grab_);
    }
    dragValue_ = v;
    // Compared before value_ is overwritten. value_ in turn has to be written before grab_ is
    // recomputed, because handlePosition() reads it.
    const bool changed = v != value_;
    value_ = v;
    // After a fine move the grab point follows the handle, so an unshifted
    // move continues from where the handle is instead of jumping.
    if (fine) grab_ = coord - handlePosition();
    if (changed) {
        setDirty(true);
        notifyListener(context);
    }
}

void CSlider::onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!dragging_) return;
    dragging_ = false;
    endEdit();
}

bool CSlider::onWheel(CDrawContext* context, const CPoint& where, float distance) {
    stepValue(context, distance, fineModifier(this), true);
    return true;
}

int32_t CSlider::onKeyDown(CKeyCode& key) { return stepByArrowKey(key); }

// The class settles the direction: a conflicting flag in the caller's style is removed before
// CSlider sees it.
CVerticalSlider::CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos,
                                 int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                                 int32_t style)
    : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, (style & ~kHorizontal) | kVertical) {}

CHorizontalSlider::CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos,
                                     int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                                     int32_t style)
    : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, (style & ~kVertical) | kHorizontal) {}

// --- CKickButton ---------------------------------------------------------------

CKickButton::CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), heightOfOneImage_(heightOfOneImage), offset_(offset) {
    defaultValue_ = 0.0f;
}

CKickButton::~CKickButton() = default;

// The bitmap holds the released picture with the pressed one heightOfOneImage_ below it. The
// switch is at a fixed 0.5, whatever the control's range.
void CKickButton::draw(CDrawContext* context) {
    if (context && background_)
        background_->draw(context, size_, CPoint(offset_.h, offset_.v + (value_ > 0.5f ? heightOfOneImage_ : 0)));
    setDirty(false);
}

// A click is reported twice, with the maximum on the press and with the minimum on the release.
void CKickButton::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    buttons = resolveButtons(context, buttons);
    if (!(buttons & kLButton)) return;
    tracking_ = true;
    beginEdit();
    value_ = vmax_;
    setDirty(true);
    notifyListener(context);
}

// Sliding off the button and back changes only the picture; the listener is not told.
void CKickButton::onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!tracking_) return;
    // The pressed picture follows whether the mouse is still over the button.
    float v = hitTest(where) ? vmax_ : vmin_;
    if (v != value_) {
        value_ = v;
        setDirty(true);
    }
}

// The release reports the minimum wherever the mouse is, so leaving the button first does not hold
// that report back.
void CKickButton::onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!tracking_) return;
    tracking_ = false;
    value_ = vmin_;
    setDirty(true);
    notifyListener(context);
    endEdit();
}

// --- COnOffButton --------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                           int32_t style)
    : CControl(size, listener, tag, background), style_(style) {
    defaultValue_ = 0.0f;
}

COnOffButton::~COnOffButton() = default;

// The off picture is on top and the on picture below it, each as high as the view.
void COnOffButton::draw(CDrawContext* context) {
    if (context && background_) background_->draw(context, size_, CPoint(0, value_ > 0.5f ? size_.height() : 0));
    setDirty(false);
}

// Switches on the press and completes the gesture at once, so the release and the moves before it
// have no effect. Values above 0.5 go to the minimum, others to the maximum.
void COnOffButton::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    buttons = resolveButtons(context, buttons);
    if (!(buttons & kLButton)) return;
    beginEdit();
    value_ = value_ > 0.5f ? vmin_ : vmax_;
    setDirty(true);
    notifyListener(context);
    endEdit();
}

// --- CSplashScreen -------------------------------------------------------------

CSplashScreen::CSplashScreen(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                             const CRect& toDisplay, const CPoint& offset)
    : CControl(size, listener, tag, background), toDisplay_(toDisplay), keepSize_(size), offset_(offset) {
    defaultValue_ = 0.0f;
}

CSplashScreen::~CSplashScreen() {
    // The frame keeps only a plain pointer to its modal view, so it is cleared before this object
    // goes.
    if (frame_ && frame_->getModalView() == this) frame_->setModalView(nullptr);
}

// While closed the control draws nothing, as its bitmap is the splash picture itself.
void CSplashScreen::draw(CDrawContext* context) {
    if (context && value_ > 0.5f && background_) background_->draw(context, toDisplay_, offset_);
    setDirty(false);
}

void CSplashScreen::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    buttons = resolveButtons(context, buttons);
    if (!(buttons & kLButton)) return;
    if (value_ < 0.5f) {
        // Becoming the modal view comes first: if the frame refuses, nothing has changed yet and
        // the press has no effect.
        if (!frame_ || !frame_->setModalView(this)) return;
        value_ = 1.0f;
        // The view takes the picture's rectangle while it is shown, so drawing and hit tests cover
        // the whole picture. The original rectangle is saved first for unSplash() to restore.
        keepSize_ = size_;
        size_ = toDisplay_;
        mouseableArea_ = size_;
        setDirty(true);
        notifyListener(context);
    } else {
        unSplash();
        notifyListener(context);
    }
}

// Only Escape, and only while the picture is shown, closes it; other keys are passed on.
int32_t CSplashScreen::onKeyDown(CKeyCode& key) {
    if (value_ < 0.5f || key.virt != kKeyEscape) return -1;
    unSplash();
    notifyListener(frame_ ? frame_->getDrawContext() : nullptr);
    return 1;
}

// Closes the picture without telling the listener, which is up to the caller. A second call finds
// value_ at 0 and does nothing.
void CSplashScreen::unSplash() {
    if (value_ < 0.5f) return;
    value_ = 0.0f;
    if (frame_) {
        // size_ is still the picture's rectangle here. Restoring keepSize_ any earlier would mark
        // the small original area instead of the one the picture covered.
        frame_->invalidRect(size_);
        if (frame_->getModalView() == this) frame_->setModalView(nullptr);
        frame_->redraw();
    }
    size_ = keepSize_;
    mouseableArea_ = size_;
    setDirty(true);
}
