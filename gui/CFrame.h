#pragma once
// The top view: owns the child views (by reference count), the ARGB surface
// they draw into and the window backend. With a system window it opens a
// native child window of it; with none it works headless (tests, PNGs).
//
// Zoom: views, the mouse and every rectangle the frame is given are in frame
// (logical) pixels, the same at every size. The surface and the window have
// zoom times as many pixels. Drawing is scaled by the draw context; input from
// the window (window*() below) is mapped back here, once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/CView.h"
#include "gui/FrameBackend.h"
#include "gui/Surface.h"

class CDrawContext;

class CFrame : public CView {
public:
    /// Two left presses on one view within this time make a double click.
    static constexpr int kDoubleClickMs = 400;
    /// `editor` is the editor object that owns the frame (kept, not used).
    CFrame(const CRect& size, void* systemWindow, void* editor);
    /// A frame over an explicit backend (tests pass a HeadlessBackend).
    CFrame(const CRect& size, void* systemWindow, void* editor, std::unique_ptr<FrameBackend> backend);
    ~CFrame() override;

    // --- Views -----------------------------------------------------------
    /// The frame takes over the view's initial reference.
    bool addView(CView* view);
    /// withForget drops the frame's reference (deleting the view at zero).
    bool removeView(CView* view, bool withForget = true);
    bool removeAll(bool withForget = true);
    bool isChild(CView* view) const;
    int32_t getNbViews() const { return int32_t(views_.size()); }
    CView* getView(int32_t index) const;
    /// The topmost visible, mouse-enabled view under `where`.
    CView* getViewAt(const CPoint& where) const;

    // --- Drawing ---------------------------------------------------------
    void draw(CDrawContext* context = nullptr) override;
    /// Redraws the background and every view overlapping `r`.
    void drawRect(CDrawContext* context, const CRect& r);
    /// Everything is redrawn in the next idle.
    void redraw() override;
    void setDirty(bool state = true) override;
    /// Marks `r` for redrawing in the next idle.
    void invalidRect(const CRect& r);
    /// Redraws dirty views and invalid areas now and presents them.
    void update(CDrawContext* context = nullptr);
    /// The editor's idle: delivers window events, then update().
    void idle();
    void setBackground(CBitmap* background) override;
    /// The colour where the background bitmap does not reach (black).
    void setBackgroundColor(const CColor& c) { backgroundColor_ = c; redraw(); }
    CColor getBackgroundColor() const { return backgroundColor_; }

    /// The frame's size in frame pixels (the window's is zoom times that).
    bool setSize(CCoord width, CCoord height);
    bool getSize(CRect* r) const { *r = size_; return true; }

    // --- Zoom ------------------------------------------------------------------
    /// Window pixels per frame pixel: 1 at 100%, 2 at 200% (clamped into
    /// kMinZoom..kMaxZoom). The surface and the window are resized and
    /// everything is redrawn.
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 4.0;
    void setZoom(double zoom);
    double getZoom() const { return zoom_; }
    /// The window's size in its own pixels.
    CCoord windowWidth() const { return surface_.width(); }
    CCoord windowHeight() const { return surface_.height(); }
    /// Frame pixels to window pixels, and back (the frame pixel a window
    /// pixel lies in).
    CRect toWindow(const CRect& r) const;
    CPoint fromWindow(const CPoint& p) const;
    /// The scale the window's system asks for (the backend's answer, 1 when it
    /// has none).
    double systemScale() const;
    /// Told when the system's scale for the window changes (moved to another
    /// monitor); the editor decides whether the zoom follows.
    using ScaleHandler = std::function<void(double)>;
    void setSystemScaleHandler(ScaleHandler handler) { scaleHandler_ = std::move(handler); }
    void systemScaleChanged(double scale);

    // --- Focus, modal view, mouse state -------------------------------------
    /// While a modal view is set, it alone receives the mouse and is drawn on top.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView_; }
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView_; }
    void getCurrentMouseLocation(CPoint& where) const { where = mouseLocation_; }
    int32_t getCurrentMouseButtons() const { return mouseButtons_; }

    // --- Input from the backend (tests call these directly) --------------
    void dispatchMouseDown(const CPoint& where, int32_t buttons);
    void dispatchMouseMoved(const CPoint& where, int32_t buttons);
    void dispatchMouseUp(const CPoint& where, int32_t buttons);
    /// distance in notches; buttons carries the modifier keys.
    bool dispatchWheel(const CPoint& where, float distance, int32_t buttons);
    /// The focus view first, then the view under the mouse; 1 when used.
    int32_t dispatchKeyDown(CKeyCode key);
    /// Receives the key presses that no view used; what it returns (1 when
    /// used, -1 otherwise) is dispatchKeyDown's result. The editor takes its
    /// shortcuts through it while the frame's own window has the keyboard.
    using KeyHandler = std::function<int32_t(const CKeyCode&)>;
    void setUnusedKeyHandler(KeyHandler handler) { unusedKeyHandler_ = std::move(handler); }
    /// Sees every press before the view under it (null for none): true when
    /// it used the press, which then reaches no view. The editor opens its
    /// context menus through it.
    using PressHandler = std::function<bool(CView* under, const CPoint& where, int32_t buttons)>;
    void setPressHandler(PressHandler handler) { pressHandler_ = std::move(handler); }
    int32_t dispatchKeyUp(CKeyCode key);
    /// Input as the window reports it, in window pixels: mapped to frame
    /// pixels and dispatched. Backends call these.
    void windowMouseDown(const CPoint& where, int32_t buttons) { dispatchMouseDown(fromWindow(where), buttons); }
    void windowMouseMoved(const CPoint& where, int32_t buttons) { dispatchMouseMoved(fromWindow(where), buttons); }
    void windowMouseUp(const CPoint& where, int32_t buttons) { dispatchMouseUp(fromWindow(where), buttons); }
    bool windowWheel(const CPoint& where, float distance, int32_t buttons) {
        return dispatchWheel(fromWindow(where), distance, buttons);
    }
    /// A part of the window must be painted again (an expose).
    void invalidWindowRect(const CRect& r);
    /// A native edit control finished: ends `edit`'s text entry (commit
    /// keeps the typed text) as one dispatched event.
    void dispatchEndTextEdit(CTextEdit* edit, bool commit);

    // --- Platform --------------------------------------------------------
    /// Runs a popup menu through the backend (modal); the chosen index or -1.
    /// The request is in frame pixels; the backend gets it in window pixels.
    /// The menu takes the release of the press that opened it, so that
    /// press is over when the menu is.
    int32_t popupMenu(const PopupMenuRequest& request);
    void* getSystemWindow() const { return systemWindow_; }
    void* getEditor() const { return editor_; }
    FrameBackend* getBackend() const { return backend_.get(); }
    bool hasNativeWindow() const { return windowOpen_; }
    Surface& getSurface() { return surface_; }
    const Surface& getSurface() const { return surface_; }
    /// Draws everything and writes the surface as a PNG file.
    bool writePng(const std::string& path);

    /// Drawing records what it touches here (window pixels); update() presents it.
    void addDamage(const CRect& r) { damage_.unite(r); }
    /// The frame's draw context (clip reset to the whole surface).
    CDrawContext* getDrawContext() { return context(); }
    /// True while a mouse or key event is being delivered.
    bool isDispatching() const { return dispatchDepth_ > 0; }

    /// Holds the release of removed views while it lives, as a dispatched
    /// event does: a view removed (with forgetting) inside the scope is
    /// forgotten when the outermost scope ends, so the code that removed it
    /// (a control's own listener, say) can finish with it. The frame then
    /// redraws what changed.
    class EventScope {
    public:
        explicit EventScope(CFrame& frame);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        CFrame& frame_;
    };

    /// The view that receives the moves and the release of the press in
    /// progress (a control being dragged), or none.
    CView* getMouseView() const { return mouseView_; }
    /// While input is refused (a dialog of the editor is open) presses,
    /// wheel and keys reach no view; drawing goes on.
    void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }
    bool isInputEnabled() const { return inputEnabled_; }
    /// The mouse left the window: nothing is under it any more.
    void dispatchMouseExited();

private:
    void init(void* systemWindow, void* editor, std::unique_ptr<FrameBackend> backend);
    void presentDamage();
    void resizeSurface();
    CDrawContext* context();

    std::vector<CView*> views_;
    Surface surface_;
    std::unique_ptr<FrameBackend> backend_;
    std::unique_ptr<CDrawContext> context_;
    void* systemWindow_ = nullptr;
    void* editor_ = nullptr;
    bool windowOpen_ = false;
    CView* modalView_ = nullptr;
    CView* focusView_ = nullptr;
    CView* mouseView_ = nullptr;  ///< receives moves and the release after a press
    CView* lastClickView_ = nullptr;  ///< for double clicks (compared, never used)
    CPoint lastClickPoint_;
    std::chrono::steady_clock::time_point lastClickTime_;
    CPoint mouseLocation_;
    int32_t mouseButtons_ = 0;
    CRect invalid_;
    CRect damage_;
    bool inUpdate_ = false;
    // Views removed while an event is being dispatched are forgotten when the
    // dispatch ends, so a control whose listener rebuilds the page can still
    // finish its own handler.
    int32_t dispatchDepth_ = 0;
    std::vector<CView*> pendingForget_;
    KeyHandler unusedKeyHandler_;
    PressHandler pressHandler_;
    bool inputEnabled_ = true;
    CColor backgroundColor_ = kBlackCColor;
    double zoom_ = 1.0;
    ScaleHandler scaleHandler_;
};
