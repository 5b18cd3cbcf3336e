#pragma once
// Shared pieces of the toolkit tests: a headless frame and a listener that
// records what the controls report.
#include <memory>
#include <vector>

#include "gui/vstgui.h"

namespace guitest {

struct Recorder : CControlListener {
    struct Call {
        CControl* control;
        float value;
    };
    std::vector<Call> calls;
    int begins = 0, ends = 0;
    void valueChanged(CDrawContext* context, CControl* control) override {
        calls.push_back({control, control->getValue()});
    }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
};

/// A frame without a window, whose backend answers popup menus from a queue.
struct HeadlessFrame {
    explicit HeadlessFrame(int w = 200, int h = 150) {
        auto b = std::make_unique<HeadlessBackend>();
        backend = b.get();
        frame = std::make_unique<CFrame>(CRect(0, 0, w, h), nullptr, nullptr, std::move(b));
    }
    CFrame* operator->() { return frame.get(); }
    void click(CPoint p, int32_t buttons = kLButton) {
        frame->dispatchMouseDown(p, buttons);
        frame->dispatchMouseUp(p, buttons & ~(kLButton | kMButton | kRButton));
    }
    void drag(CPoint from, CPoint to, int32_t buttons = kLButton) {
        frame->dispatchMouseDown(from, buttons);
        frame->dispatchMouseMoved(to, buttons);
        frame->dispatchMouseUp(to, buttons & ~(kLButton | kMButton | kRButton));
    }
    void key(uint8_t virt, int32_t character = 0, uint8_t modifier = 0) {
        CKeyCode k;
        k.virt = virt;
        k.character = character;
        k.modifier = modifier;
        frame->dispatchKeyDown(k);
    }
    void type(const char* s) {
        for (; *s; ++s) key(0, static_cast<unsigned char>(*s));
    }
    HeadlessBackend* backend = nullptr;
    std::unique_ptr<CFrame> frame;
};

/// A bitmap filled per row with `rowColor(y)` (ARGB).
template <class F>
CBitmap* makeBitmap(int w, int h, F rowColor) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = rowColor(x, y);
    auto* b = new CBitmap(0);
    b->setImage(w, h, std::move(px));
    return b;
}

}  // namespace guitest
