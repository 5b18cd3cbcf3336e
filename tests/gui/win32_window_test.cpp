// The Win32 backend (run under Wine here): the child window paints from the
// surface, and mouse, wheel and the native edit control reach the controls.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui_support.h"

#include <windows.h>

#include "support/HostWindow.h"

namespace {

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        parent = testsupport::createHostWindow(400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        if (!parent) GTEST_SKIP() << "no window station";
    }
    void TearDown() override {
        if (parent) DestroyWindow(parent);
    }
    static void pump() {
        for (int i = 0; i < 20; ++i) {
            testsupport::pumpMessages();
            Sleep(5);
        }
    }
    HWND parent = nullptr;
};

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

TEST_F(Win32Window, PaintsAndDeliversMouseWheelAndTextEntry) {
    guitest::Recorder r;
    auto frame = std::make_unique<CFrame>(CRect(0, 0, 200, 100), parent, nullptr);
    ASSERT_TRUE(frame->hasNativeWindow());
    HWND child = static_cast<HWND>(frame->getBackend()->nativeWindow());
    EXPECT_EQ(GetParent(child), parent);
    CBitmap* img = guitest::makeBitmap(20, 40, [](int, int y) { return y < 20 ? 0xFF2040A0u : 0xFFE0C020u; });
    auto* onoff = new COnOffButton(CRect(10, 10, 30, 30), &r, 1, img);
    auto* knob = new CKnob(CRect(50, 10, 80, 40), &r, 2);
    auto* edit = new CTextEdit(CRect(100, 10, 180, 30), &r, 3, "Init");
    frame->addView(onoff);
    frame->addView(knob);
    frame->addView(edit);
    img->forget();
    frame->idle();
    pump();
    // The window shows the surface (COLORREF is 0x00BBGGRR).
    HDC dc = GetDC(child);
    COLORREF shown = GetPixel(dc, 20, 20);
    ReleaseDC(child, dc);
    if (shown != CLR_INVALID) {
        EXPECT_EQ(shown, RGB(0x20, 0x40, 0xA0));
    }

    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    EXPECT_EQ(GetCapture(), child);  // captured while the button is down
    SendMessageA(child, WM_LBUTTONUP, 0, at(20, 20));
    EXPECT_NE(GetCapture(), child);
    EXPECT_FLOAT_EQ(onoff->getValue(), 1.0f);

    knob->setValue(0.5f);
    POINT p{60, 20};
    ClientToScreen(child, &p);
    SendMessageA(child, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(p.x, p.y));
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5);
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(60, 30));
    SendMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, at(60, 10));
    SendMessageA(child, WM_LBUTTONUP, 0, at(60, 10));
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5);

    // The native edit control: type, then Enter commits.
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(120, 20));
    SendMessageA(child, WM_LBUTTONUP, 0, at(120, 20));
    ASSERT_TRUE(edit->isEditing());
    HWND editWindow = FindWindowExA(child, nullptr, "EDIT", nullptr);
    ASSERT_NE(editWindow, nullptr);
    SetWindowTextA(editWindow, "42");
    SendMessageA(editWindow, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(FindWindowExA(child, nullptr, "EDIT", nullptr), nullptr);
    // Escape leaves the text as it was.
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(120, 20));
    SendMessageA(child, WM_LBUTTONUP, 0, at(120, 20));
    editWindow = FindWindowExA(child, nullptr, "EDIT", nullptr);
    ASSERT_NE(editWindow, nullptr);
    SetWindowTextA(editWindow, "99");
    SendMessageA(editWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(edit->text(), "42");

    frame.reset();
    EXPECT_FALSE(IsWindow(child));
    // The window class goes with the last window and comes back with the next.
    CFrame again(CRect(0, 0, 10, 10), parent, nullptr);
    EXPECT_TRUE(again.hasNativeWindow());
}
TEST_F(Win32Window, PopupMenuReturnsThePickedEntryInTheMenusColours) {
    guitest::Recorder r;
    CFrame frame(CRect(0, 0, 200, 100), parent, nullptr);
    ASSERT_TRUE(frame.hasNativeWindow());
    auto* menu = new COptionMenu(CRect(10, 10, 60, 24), &r, 1, nullptr, nullptr, kCheckStyle);
    menu->setBackColor(CColor{20, 40, 60, 255});
    menu->setFontColor(CColor{230, 220, 200, 255});
    for (int i = 0; i < 20; ++i) menu->addEntry(("item " + std::to_string(i)).c_str());
    menu->setNbItemsPerColumn(16);
    menu->setCurrent(0);
    frame.addView(menu);
    // Another thread plays the user: in the open menu, down twice and Enter.
    std::atomic<bool> done{false};
    COLORREF background = CLR_INVALID;
    std::thread user([&] {
        for (int attempt = 0; attempt < 300 && !done; ++attempt) {
            Sleep(10);
            HWND popup = FindWindowA("#32768", nullptr);
            if (popup && IsWindowVisible(popup)) {
                Sleep(50);  // drawn
                // The entries' background: the menu's own colour, not the system's.
                RECT box;
                GetClientRect(popup, &box);
                HDC dc = GetDC(popup);
                background = GetPixel(dc, box.right - 3, box.bottom / 2);
                ReleaseDC(popup, dc);
                for (WPARAM k : {WPARAM(VK_DOWN), WPARAM(VK_DOWN), WPARAM(VK_DOWN), WPARAM(VK_RETURN)}) {
                    PostMessageA(popup, WM_KEYDOWN, k, 0);
                    Sleep(20);
                }
                done = true;
            }
        }
    });
    frame.dispatchMouseDown(CPoint(20, 15), kLButton);
    frame.dispatchMouseUp(CPoint(20, 15), 0);
    done = true;
    user.join();
    // The first Down selects the first entry, each further one the next.
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(r.calls.size(), 1u);
    ASSERT_NE(background, CLR_INVALID) << "the popup's pixels cannot be read";
    EXPECT_EQ(background, RGB(20, 40, 60)) << std::hex << background;
}
#endif
