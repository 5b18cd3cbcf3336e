#pragma once
// Views and controls. A view has a rectangle in frame pixels, an optional
// background bitmap and a dirty flag; the frame draws dirty views in idle.
// Mouse input is event-driven: mouse() receives the press, and the frame then
// routes onMouseMoved()/onMouseUp() to the same view until the buttons are
// released. A control that consumes a press without calling its base class
// therefore starts no drag.
#include <cstdint>

#include "gui/CReferenceCounter.h"
#include "gui/GuiTypes.h"

class CBitmap;
class CDrawContext;
class CFrame;
class CControl;

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    /// A press at `where`; buttons = -1 reads them from the context.
    virtual void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1);
    virtual void onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons);
    virtual void onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons);
    /// distance is in wheel notches (positive away from the user); returns
    /// true when used.
    virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance);
    /// 1 when the key was used, -1 otherwise.
    virtual int32_t onKeyDown(CKeyCode& key);
    virtual int32_t onKeyUp(CKeyCode& key);

    virtual void setDirty(bool state = true) { dirty_ = state; }
    virtual bool isDirty() const { return dirty_; }
    /// Marks the view for redrawing in the frame's next idle.
    virtual void invalid() { setDirty(true); }
    /// Draws the view at once into the frame's surface (and marks it clean).
    virtual void redraw();

    virtual void setMouseEnabled(bool enable) { mouseEnabled_ = enable; }
    bool getMouseEnabled() const { return mouseEnabled_; }
    virtual void setTransparency(bool state) { transparent_ = state; }
    bool getTransparency() const { return transparent_; }
    virtual void setVisible(bool state);
    bool isVisible() const { return visible_; }

    /// The view keeps a reference to the bitmap (remember/forget).
    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background_; }

    CRect& getViewSize(CRect& r) const { r = size_; return r; }
    const CRect& getViewSize() const { return size_; }
    virtual void setViewSize(const CRect& r, bool invalidate = true);
    CRect& getMouseableArea(CRect& r) const { r = mouseableArea_; return r; }
    virtual void setMouseableArea(const CRect& r) { mouseableArea_ = r; }
    CCoord getWidth() const { return size_.width(); }
    CCoord getHeight() const { return size_.height(); }
    virtual bool hitTest(const CPoint& where) const { return mouseableArea_.pointInside(where); }

    /// Focus: the frame's focus view receives the keys.
    virtual void takeFocus(CDrawContext* context = nullptr) {}
    virtual void looseFocus(CDrawContext* context = nullptr) {}

    CFrame* getFrame() const { return frame_; }
    /// Called by the frame when the view is added to / removed from it.
    virtual void attached(CFrame* frame) { frame_ = frame; }
    virtual void removed(CFrame* frame) { frame_ = nullptr; }

protected:
    CRect size_;
    CRect mouseableArea_;
    CBitmap* background_ = nullptr;
    CFrame* frame_ = nullptr;
    bool dirty_ = true;
    bool mouseEnabled_ = true;
    bool transparent_ = false;
    bool visible_ = true;
};

/// Receives the value changes that the user makes.
class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    /// A gesture (drag, text entry) on the control starts / ends.
    virtual void controlBeginEdit(CControl* control) {}
    virtual void controlEndEdit(CControl* control) {}
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float value) { value_ = value; }
    virtual float getValue() const { return value_; }
    virtual void setMin(float v) { vmin_ = v; }
    virtual float getMin() const { return vmin_; }
    virtual void setMax(float v) { vmax_ = v; }
    virtual float getMax() const { return vmax_; }
    virtual void setDefaultValue(float v) { defaultValue_ = v; }
    virtual float getDefaultValue() const { return defaultValue_; }
    virtual void setWheelInc(float v) { wheelInc_ = v; }
    virtual float getWheelInc() const { return wheelInc_; }
    /// A value with `count` equal steps over its range (an integer
    /// parameter): the wheel and the arrow keys move it one step at a time,
    /// with or without Shift. 0 (the default) for a continuous value.
    virtual void setStepCount(int32_t count) { stepCount_ = count < 0 ? 0 : count; }
    int32_t getStepCount() const { return stepCount_; }
    virtual void setTag(int32_t tag) { tag_ = tag; }
    int32_t getTag() const { return tag_; }
    virtual void setListener(CControlListener* listener) { listener_ = listener; }
    CControlListener* getListener() const { return listener_; }

    /// Clamps the value into [min, max].
    virtual void bounceValue();
    /// Control+left press or a double click: value = default, listener told;
    /// returns true then.
    virtual bool checkDefaultValue(CDrawContext* context, int32_t buttons);

    /// Dirty when flagged or when the value moved since the last draw.
    bool isDirty() const override;
    void setDirty(bool state = true) override;

    /// Calls the listener (when there is one) with this control.
    void notifyListener(CDrawContext* context);
    void beginEdit();
    void endEdit();

protected:
    /// Moves the value by `steps` wheel increments of the range (a tenth of
    /// one when `fine`), clamped, and tells the listener if it moved; as one
    /// host gesture when `asGesture`.
    void stepValue(CDrawContext* context, float steps, bool fine, bool asGesture);
    /// Arrow keys step the value (Shift for fine steps): 1 when the key was
    /// an arrow, -1 otherwise.
    int32_t stepByArrowKey(const CKeyCode& key);

    CControlListener* listener_ = nullptr;
    int32_t tag_ = 0;
    float value_ = 0.0f;
    float oldValue_ = 1.0f;
    float vmin_ = 0.0f;
    float vmax_ = 1.0f;
    float defaultValue_ = 0.5f;
    float wheelInc_ = 0.1f;
    bool inGesture_ = false;
    int32_t stepCount_ = 0;
};
