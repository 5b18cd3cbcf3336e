/*
 * Holds a list of views and the surface they draw on, routes input to them and passes changed
 * areas to a window backend. Views may answer input by becoming dirty or invalidating areas; when
 * the outermost EventScope ends, update() redraws the union of these and presents the result. Two
 * rectangles carry this: invalid_, in frame pixels, is what must be redrawn, and damage_, in
 * surface pixels, is what was drawn but not yet presented. A view removed with a forget during a
 * dispatch is released only when that scope ends.
 */
#include "gui/CFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/Controls.h"

// Scopes nest, as a handler may cause another dispatch; only the outermost one releases views and
// redraws.
CFrame::EventScope::EventScope(CFrame& frame) : frame_(frame) { ++frame_.dispatchDepth_; }

CFrame::EventScope::~EventScope() {
    if (--frame_.dispatchDepth_ == 0) {
        std::vector<CView*> doomed;
        // Swapped out first: the depth is already 0, so a scope opened from within a forget()
        // would otherwise release the same list again.
        doomed.swap(frame_.pendingForget_);
        for (CView* v : doomed) v->forget();
        frame_.update();
    }
}

using DispatchScope = CFrame::EventScope;

// Answers from a script: each call records the request and uses up the first entry of menuChoices,
// giving -1 once none is left.
int32_t HeadlessBackend::popupMenu(const PopupMenuRequest& request) {
    menusShown.push_back(request);
    if (menuChoices.empty()) return -1;
    int32_t choice = menuChoices.front();
    menuChoices.erase(menuChoices.begin());
    return choice;
}

CFrame::CFrame(const CRect& size, void* systemWindow, void* editor) : CView(size) {
    init(systemWindow, editor, systemWindow ? createPlatformBackend() : nullptr);
}

CFrame::CFrame(const CRect& size, void* systemWindow, void* editor, std::unique_ptr<FrameBackend> backend)
    : CView(size) {
    init(systemWindow, editor, std::move(backend));
}

void CFrame::init(void* systemWindow, void* editor, std::unique_ptr<FrameBackend> backend) {
    systemWindow_ = systemWindow;
    editor_ = editor;
    frame_ = this;
    surface_.resize(std::max<CCoord>(0, size_.width()), std::max<CCoord>(0, size_.height()));
    context_ = std::make_unique<CDrawContext>(this, &surface_);
    backend_ = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
    // Both are needed: a backend that opens without a native window leaves windowOpen_ false.
    windowOpen_ = backend_->open(this, systemWindow) && backend_->nativeWindow() != nullptr;
    invalid_ = getViewSize();
}

CFrame::~CFrame() {
    // A text entry still open when the window closes is dropped, not
    // committed: nobody should be told of a change while the page goes away.
    if (auto* edit = dynamic_cast<CTextEdit*>(focusView_)) edit->endEditing(false);
    focusView_ = nullptr;
    modalView_ = nullptr;
    mouseView_ = nullptr;
    std::vector<CView*> views;
    // Emptied before the views hear of their removal, so a removeView() called from removed()
    // finds nothing and no view is forgotten twice.
    views.swap(views_);
    for (CView* v : views) {
        v->removed(this);
        v->forget();
    }
    for (CView* v : pendingForget_) v->forget();
    pendingForget_.clear();
    if (backend_) backend_->close();
    frame_ = nullptr;
}

CDrawContext* CFrame::context() {
    // The one context is shared, so each request starts from the full clip and not from whatever
    // the previous user left.
    context_->resetClipRect();
    return context_.get();
}

// --- Views -------------------------------------------------------------------

bool CFrame::addView(CView* view) {
    // A view may be listed only once, or it would be drawn and later forgotten twice. No reference
    // is added here: the list takes over the caller's, and removeView() with withForget or the
    // destructor gives it up.
    if (!view || isChild(view)) return false;
    views_.push_back(view);
    view->attached(this);
    view->setDirty(true);
    invalidRect(view->getViewSize());
    return true;
}

bool CFrame::removeView(CView* view, bool withForget) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return false;
    // Unlisted before looseFocus() and removed() run, so a nested removal of the same view returns
    // false instead of forgetting it again.
    views_.erase(it);
    invalidRect(view->getViewSize());
    if (focusView_ == view) {
        focusView_ = nullptr;
        view->looseFocus(context());
    }
    if (modalView_ == view) modalView_ = nullptr;
    if (mouseView_ == view) mouseView_ = nullptr;
    if (lastClickView_ == view) lastClickView_ = nullptr;
    view->removed(this);
    if (withForget) {
        // A handler of this very view may still be running further up the stack, so its release
        // waits for the outermost scope.
        if (dispatchDepth_ > 0)
            pendingForget_.push_back(view);
        else
            view->forget();
    }
    return true;
}

bool CFrame::removeAll(bool withForget) {
    while (!views_.empty()) removeView(views_.back(), withForget);
    return true;
}

bool CFrame::isChild(CView* view) const { return std::find(views_.begin(), views_.end(), view) != views_.end(); }

CView* CFrame::getView(int32_t index) const {
    return index >= 0 && index < int32_t(views_.size()) ? views_[size_t(index)] : nullptr;
}

CView* CFrame::getViewAt(const CPoint& where) const {
    // A modal view shuts out the others: a click beside it hits nothing, not the view below it.
    if (modalView_) return modalView_->isVisible() && modalView_->hitTest(where) ? modalView_ : nullptr;
    // Backwards, since views added later are drawn later and lie on top.
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
        CView* v = *it;
        if (v->isVisible() && v->getMouseEnabled() && v->hitTest(where)) return v;
    }
    return nullptr;
}

// --- Drawing -----------------------------------------------------------------

void CFrame::drawRect(CDrawContext* context, const CRect& r) {
    CDrawContext* c = context ? context : this->context();
    CRect area = r;
    area.bound(getViewSize());
    if (area.isEmpty()) return;
    CRect oldClip;
    c->getClipRect(oldClip);
    c->setClipRect(area);
    // Background: the bitmap, the background colour where it does not reach.
    const CRect painted = c->toSurface(area);
    // This goes straight to the surface and not through the context, so its damage has to be added
    // by hand.
    surface_.fillRect(painted, backgroundColor_, painted);
    addDamage(painted);
    if (background_) background_->draw(c, CRect(0, 0, background_->getWidth(), background_->getHeight()));
    for (CView* v : views_) {
        // The modal view is drawn after the loop, over the others, wherever it stands in the list.
        if (v == modalView_ || !v->isVisible()) continue;
        // Clean views in the area are drawn as well, because the background has just been painted
        // over them.
        if (v->getViewSize().rectOverlap(area)) {
            v->draw(c);
            v->setDirty(false);
        }
    }
    if (modalView_ && modalView_->isVisible() && modalView_->getViewSize().rectOverlap(area)) {
        modalView_->draw(c);
        modalView_->setDirty(false);
    }
    c->setClipRect(oldClip);
}

void CFrame::draw(CDrawContext* context) {
    drawRect(context, getViewSize());
    invalid_ = CRect();
    CView::setDirty(false);
    presentDamage();
}

void CFrame::redraw() { invalidRect(getViewSize()); }

void CFrame::setDirty(bool state) {
    CView::setDirty(state);
    if (state) invalidRect(getViewSize());
}

void CFrame::invalidRect(const CRect& r) {
    CRect a = r;
    a.bound(getViewSize());
    invalid_.unite(a);
}

void CFrame::invalidWindowRect(const CRect& r) {
    if (r.isEmpty()) return;
    // Every frame pixel the window rectangle touches.
    const CPoint topLeft = fromWindow(CPoint(r.left, r.top));
    // The last pixel touched is one before the exclusive edge. At zoom 2, a window span of 3 to 6
    // touches pixels 3 to 5, which lie in frame pixels 1 and 2, so 1 to 3 is invalidated.
    const CPoint bottomRight = fromWindow(CPoint(r.right - 1, r.bottom - 1));
    invalidRect(CRect(topLeft.h, topLeft.v, bottomRight.h + 1, bottomRight.v + 1));
}

void CFrame::update(CDrawContext* context) {
    // A call that comes back here while views draw or the backend presents returns at once.
    if (inUpdate_) return;
    inUpdate_ = true;
    CRect area = invalid_;
    for (CView* v : views_)
        if (v->isVisible() && v->isDirty()) area.unite(v->getViewSize());
    // The modal view need not be in views_, so it is asked separately.
    if (modalView_ && modalView_->isDirty()) area.unite(modalView_->getViewSize());
    // Reset before drawing, so an area that a view invalidates while it draws is kept for the next
    // update.
    invalid_ = CRect();
    if (!area.isEmpty()) drawRect(context, area);
    // Views outside the surface (or hidden) stay clean too, so idle does not spin.
    for (CView* v : views_)
        if (v->isDirty()) v->setDirty(false);
    presentDamage();
    inUpdate_ = false;
}

void CFrame::presentDamage() {
    damage_.bound(surface_.bounds());
    if (damage_.isEmpty()) return;
    CRect d = damage_;
    // Reset before present(), so damage added during that call is not lost.
    damage_ = CRect();
    backend_->present(surface_, d);
}

void CFrame::idle() {
    {
        // Keeps views removed by one event alive until the whole batch is handled, and lets the
        // batch share one redraw.
        DispatchScope scope(*this);
        backend_->processEvents();
    }
    // Matters when idle() runs inside another scope, where the end of the inner one does not
    // update.
    update();
}

void CFrame::setBackground(CBitmap* background) {
    CView::setBackground(background);
    redraw();
}

bool CFrame::setSize(CCoord width, CCoord height) {
    if (width < 0 || height < 0) return false;
    size_ = CRect(0, 0, width, height);
    mouseableArea_ = size_;
    resizeSurface();
    return true;
}

void CFrame::resizeSurface() {
    // A context without frame or surface, used only for its rounding, so the surface ends where
    // the frame's scaled edges do: 333 at zoom 1.5 gives floor(500.0) = 500.
    CDrawContext scaled(nullptr, nullptr);
    scaled.setScale(zoom_);
    const CRect window = scaled.toSurface(size_);
    surface_.resize(std::max<CCoord>(0, window.width()), std::max<CCoord>(0, window.height()));
    // The old context is destroyed here, so a pointer to it must not be used after a resize or
    // zoom change. Colours, font and pen start again from their defaults.
    context_ = std::make_unique<CDrawContext>(this, &surface_);
    context_->setScale(zoom_);
    if (backend_) backend_->resize(surface_.width(), surface_.height());
    // The old damage described the old surface; redraw() invalidates the whole frame instead.
    damage_ = CRect();
    redraw();
}

void CFrame::setZoom(double zoom) {
    if (!std::isfinite(zoom)) return;
    zoom = std::max(kMinZoom, std::min(kMaxZoom, zoom));
    // Compared after clamping, so asking again for a zoom beyond the limit does not rebuild the
    // surface.
    if (zoom == zoom_) return;
    zoom_ = zoom;
    resizeSurface();
}

CRect CFrame::toWindow(const CRect& r) const { return context_ ? context_->toSurface(r) : r; }

CPoint CFrame::fromWindow(const CPoint& p) const {
    if (zoom_ == 1.0) return p;
    // The inverse of the draw context's rounding: frame pixel L covers window
    // pixels round(L * zoom) up to round((L + 1) * zoom), so window pixel x
    // lies in the largest L below (x + 0.5) / zoom.
    auto back = [this](CCoord x) { return CCoord(std::ceil((x + 0.5) / zoom_)) - 1; };
    return CPoint(back(p.h), back(p.v));
}

double CFrame::systemScale() const {
    const double s = backend_ ? backend_->systemScale() : 1.0;
    return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

void CFrame::systemScaleChanged(double scale) {
    if (scaleHandler_ && std::isfinite(scale) && scale > 0.0) scaleHandler_(scale);
}

bool CFrame::writePng(const std::string& path) {
    // The surface holds only what was last drawn, so pending changes would be missing from the
    // picture without this.
    draw();
    return surface_.writePng(path);
}

// --- Focus and modal view ------------------------------------------------

bool CFrame::setModalView(CView* view) {
    // A second modal view is refused while one is open; null closes the open one.
    if (view && modalView_ && modalView_ != view) return false;
    if (modalView_) invalidRect(modalView_->getViewSize());
    modalView_ = view;
    if (view) invalidRect(view->getViewSize());
    return true;
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView_) return;
    CView* old = focusView_;
    // Moved before looseFocus(), so a nested call that sets the same focus returns early and the
    // old view is not told twice.
    focusView_ = view;
    if (old) old->looseFocus(context());
}

// --- Input -------------------------------------------------------------------

void CFrame::dispatchMouseDown(const CPoint& where, int32_t buttons) {
    DispatchScope scope(*this);
    mouseLocation_ = where;
    mouseButtons_ = buttons;
    // Position and buttons are recorded even with input off. Moves and releases have no such
    // check, so a drag begun earlier can still end.
    if (!inputEnabled_) return;
    CView* v = getViewAt(where);
    // A click elsewhere ends text entry in the focus view (committing it).
    if (focusView_ && focusView_ != v) setFocusView(nullptr);
    // The second left press on the same view soon and close by is a double click.
    const auto now = std::chrono::steady_clock::now();
    if (buttons & kLButton) {
        if (v && v == lastClickView_ && now - lastClickTime_ <= std::chrono::milliseconds(kDoubleClickMs) &&
            std::abs(where.h - lastClickPoint_.h) <= 4 && std::abs(where.v - lastClickPoint_.v) <= 4) {
            buttons |= kDoubleClick;
            // Forgotten, so a third quick press begins a new pair and is not another double click.
            lastClickView_ = nullptr;
        } else {
            lastClickView_ = v;
            lastClickPoint_ = where;
            lastClickTime_ = now;
        }
    }
    // The handler sees the press before the view does, with the double-click flag already added
    // and even where no view was hit. Returning true also keeps the view from getting the drag
    // that follows.
    if (pressHandler_ && pressHandler_(v, where, buttons)) {
        mouseView_ = nullptr;
        return;
    }
    // Set before mouse() runs, so that a view which removes itself or opens a menu there has this
    // capture cleared by removeView() or popupMenu(). Setting it afterwards would bring the
    // capture back.
    mouseView_ = v;
    if (v) {
        CPoint p = where;
        v->mouse(context(), p, buttons);
    }
}

void CFrame::dispatchMouseMoved(const CPoint& where, int32_t buttons) {
    DispatchScope scope(*this);
    // A press that turned into a drag is no first half of a double click.
    if (lastClickView_ && (std::abs(where.h - lastClickPoint_.h) > 4 || std::abs(where.v - lastClickPoint_.v) > 4))
        lastClickView_ = nullptr;
    mouseLocation_ = where;
    mouseButtons_ = buttons;
    // Moves go to the view that took the press, even outside its bounds; with no press held, no
    // view hears of them.
    if (mouseView_) {
        CPoint p = where;
        mouseView_->onMouseMoved(context(), p, buttons);
    }
}

void CFrame::dispatchMouseUp(const CPoint& where, int32_t buttons) {
    DispatchScope scope(*this);
    mouseLocation_ = where;
    mouseButtons_ = buttons;
    if (CView* v = mouseView_) {
        // The capture ends before the view reacts, and with the release of any button.
        mouseView_ = nullptr;
        CPoint p = where;
        v->onMouseUp(context(), p, buttons);
    }
}

bool CFrame::dispatchWheel(const CPoint& where, float distance, int32_t buttons) {
    DispatchScope scope(*this);
    mouseLocation_ = where;
    mouseButtons_ = buttons;
    if (!inputEnabled_) return false;
    CView* v = getViewAt(where);
    return v && v->onWheel(context(), where, distance);
}

int32_t CFrame::dispatchKeyDown(CKeyCode key) {
    DispatchScope scope(*this);
    if (!inputEnabled_) return -1;
    // A modal view (an open about box, a notice) takes the keys first.
    if (modalView_ && modalView_->onKeyDown(key) == 1) return 1;
    if (focusView_) {
        int32_t r = focusView_->onKeyDown(key);
        if (r == 1) return 1;
    }
    // Then the view under the pointer, unless it is the focus view, which has already declined the
    // key.
    if (CView* v = getViewAt(mouseLocation_))
        if (v != focusView_ && v->onKeyDown(key) == 1) return 1;
    return unusedKeyHandler_ ? unusedKeyHandler_(key) : -1;
}

void CFrame::dispatchMouseExited() {
    if (mouseView_) return;  // a drag keeps its view until the release
    mouseLocation_ = CPoint(-1, -1);
    mouseButtons_ = 0;
}

int32_t CFrame::dispatchKeyUp(CKeyCode key) {
    DispatchScope scope(*this);
    if (focusView_) return focusView_->onKeyUp(key);
    return -1;
}

void CFrame::dispatchEndTextEdit(CTextEdit* edit, bool commit) {
    DispatchScope scope(*this);
    // isChild() only compares pointers, so an entry already taken out of the frame is never
    // dereferenced.
    if (edit && isChild(edit)) edit->endEditing(commit);
}

int32_t CFrame::popupMenu(const PopupMenuRequest& request) {
    // The backend returns only once the menu is done, so pending changes are shown before it
    // opens.
    update();
    PopupMenuRequest shown = request;
    // toWindow() maps rectangles, so the position goes in as a 1 x 1 one and its corner is read
    // back.
    const CRect at = toWindow(CRect(request.position.h, request.position.v, request.position.h + 1,
                                    request.position.v + 1));
    shown.position = CPoint(at.left, at.top);
    shown.scale = zoom_;
    shown.fontSize = std::max<int32_t>(1, int32_t(std::lround(request.fontSize * zoom_)));
    int32_t r = backend_->popupMenu(shown);
    // The menu's own window (its pointer grab, the system's menu loop) took
    // the release of the press that opened it: that press is over, or the
    // view would keep the mouse and hover and wheel go nowhere.
    mouseView_ = nullptr;
    mouseButtons_ &= ~(kLButton | kMButton | kRButton);
    update();
    return r;
}
