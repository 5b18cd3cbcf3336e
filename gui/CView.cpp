/*
 * Gives views and controls their default behaviour: inert input handlers, a counted background
 * bitmap and the marking that makes the frame redraw them. A control adds a value with limits and
 * reports changes to its listener, bracketed by beginEdit() and endEdit(). Its dirty state also
 * compares the value with the one last drawn.
 */
#include "gui/CView.h"

#include <algorithm>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/CFrame.h"

// --- CView -----------------------------------------------------------------

CView::CView(const CRect& size) : size_(size), mouseableArea_(size) {}

CView::~CView() {
    if (background_) background_->forget();
}

void CView::draw(CDrawContext* context) {
    if (background_ && context) background_->draw(context, size_);
    setDirty(false);
}

void CView::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {}
void CView::onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons) {}
void CView::onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons) {}
bool CView::onWheel(CDrawContext* context, const CPoint& where, float distance) { return false; }
// -1 means unused, which lets CFrame::dispatchKeyDown() offer the key to the next taker.
int32_t CView::onKeyDown(CKeyCode& key) { return -1; }
int32_t CView::onKeyUp(CKeyCode& key) { return -1; }

// In a frame this paints at once, unless an update is already running; without one, only the flag
// is set.
void CView::redraw() {
    if (frame_) {
        frame_->invalidRect(size_);
        frame_->update();
    } else {
        setDirty(true);
    }
}

void CView::setVisible(bool state) {
    if (state == visible_) return;
    visible_ = state;
    setDirty(true);
    if (frame_) frame_->invalidRect(size_);  // what was under it shows again
}

void CView::setBackground(CBitmap* background) {
    if (background == background_) return;
    if (background) background->remember();
    if (background_) background_->forget();
    background_ = background;
    setDirty(true);
}

void CView::setViewSize(const CRect& r, bool invalidate) {
    // Marks the old rectangle so that what lay beneath reappears. mouseableArea_ stays as it was,
    // so hitTest() follows only after setMouseableArea().
    if (frame_) frame_->invalidRect(size_);
    size_ = r;
    if (invalidate) setDirty(true);
}

// --- CControl --------------------------------------------------------------

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
    // Goes through setBackground() so that the control takes its own reference, which ~CView()
    // drops.
    setBackground(background);
}

CControl::~CControl() = default;

void CControl::bounceValue() {
    if (value_ > vmax_) value_ = vmax_;
    if (value_ < vmin_) value_ = vmin_;
    // NaN fails both comparisons above and is the only value unequal to itself.
    if (!(value_ == value_)) value_ = vmin_;  // NaN
}

bool CControl::checkDefaultValue(CDrawContext* context, int32_t buttons) {
    // Control with Shift or Alt does not reset; a double click does, whatever the modifiers.
    const bool controlClick = (buttons & kControl) && !(buttons & (kShift | kAlt));
    if ((buttons & kLButton) && (controlClick || (buttons & kDoubleClick))) {
        beginEdit();
        value_ = defaultValue_;
        bounceValue();
        setDirty(true);
        notifyListener(context);
        endEdit();
        return true;
    }
    return false;
}

bool CControl::isDirty() const { return dirty_ || value_ != oldValue_; }

void CControl::setDirty(bool state) {
    dirty_ = state;
    if (!state) oldValue_ = value_;
}

void CControl::notifyListener(CDrawContext* context) {
    if (listener_) listener_->valueChanged(context, this);
}

void CControl::beginEdit() {
    // Gestures are not counted: repeated begins reach the listener once, and the first endEdit()
    // closes them.
    if (inGesture_) return;
    inGesture_ = true;
    if (listener_) listener_->controlBeginEdit(this);
}

void CControl::endEdit() {
    if (!inGesture_) return;
    inGesture_ = false;
    if (listener_) listener_->controlEndEdit(this);
}
