// Windows file dialogs: the request handed to the common dialog, field by
// field, through a seam around GetOpenFileNameW / GetSaveFileNameW; the
// centring hook on real windows; and a real dialog centred over its owner.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileDialog_win32.h"
#include "platform/Utf16_win32.h"
#include <cderr.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

using namespace platform;
using namespace platform::win32;

namespace {

// One instance holds both sides of a fake call: what the code under test handed over, and the
// reply the fake gives. The texts are copied out during the call, so the tests read these strings
// and use the pointers kept in the copied structure only for comparisons.
struct Recorded {
    int calls = 0;
    bool save = false;
    OPENFILENAMEW ofn{};
    std::string filter, file, folder, extension;
    // What the fake dialog does.
    const char* answer = nullptr;
    // Handed out by fakeError. With no answer set, 0 makes the call count as a cancel and any
    // other value tested here as a failure.
    DWORD error = 0;
};
Recorded recorded;

// Both fakes end here and differ only in the flag, which tells a test which of the two dialog
// functions was reached.
BOOL record(LPOPENFILENAMEW ofn, bool save) {
    ++recorded.calls;
    recorded.save = save;
    recorded.ofn = *ofn;
    // The filter is a double-NUL-terminated list: keep every unit up to the end.
    const wchar_t* f = ofn->lpstrFilter;
    size_t n = 0;
    while (f && !(f[n] == L'\0' && f[n + 1] == L'\0')) ++n;
    // n stops on the first NUL of the closing pair, so n + 2 takes in both. For fxp, n is 9 and 11
    // units are kept, embedded NULs included.
    recorded.filter = f ? narrow(std::wstring(f, n + 2)) : std::string();
    recorded.file = narrow(ofn->lpstrFile);
    recorded.folder = narrow(ofn->lpstrInitialDir);
    recorded.extension = narrow(ofn->lpstrDefExt);
    // The answer goes into the same buffer that brought the proposed name, so this has to come
    // after the name was recorded above.
    if (recorded.answer) {
        const std::wstring answer = widen(recorded.answer);
        std::copy(answer.begin(), answer.end(), ofn->lpstrFile);
        ofn->lpstrFile[answer.size()] = L'\0';
        return TRUE;
    }
    return FALSE;
}
BOOL WINAPI fakeOpen(LPOPENFILENAMEW ofn) { return record(ofn, false); }
BOOL WINAPI fakeSave(LPOPENFILENAMEW ofn) { return record(ofn, true); }
DWORD WINAPI fakeError() { return recorded.error; }

// Every test starts from a blank record with the fakes installed, and sets its answer or error
// after that. Putting the previous calls back matters because the last test in this program
// section needs the system's dialog.
struct FakeCommonDialog : ::testing::Test {
    FileDialogCalls previous;
    void SetUp() override {
        recorded = Recorded{};
        previous = setFileDialogCalls({fakeOpen, fakeSave, fakeError});
    }
    void TearDown() override { setFileDialogCalls(previous); }
};

TEST_F(FakeCommonDialog, SaveRequestFieldByField) {
    recorded.answer = "C:\\p\\Warm Keys.fxp";
    std::string path;
    // The owner is just a number here: the fake opens nothing and never runs the hook, so no
    // window has to exist behind 0x1234.
    ASSERT_TRUE(chooseSaveFile(path, "Warm Keys", "fxp", "C:\\p", 0x1234));
    EXPECT_EQ(path, "C:\\p\\Warm Keys.fxp");

    ASSERT_EQ(recorded.calls, 1);
    EXPECT_TRUE(recorded.save);
    const OPENFILENAMEW& o = recorded.ofn;
    EXPECT_EQ(o.lStructSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(o.hwndOwner, reinterpret_cast<HWND>(0x1234));
    // The explicit length is needed because a plain literal would end at the first NUL: 3 + 1 + 5
    // characters and two NULs make 11.
    EXPECT_EQ(recorded.filter, std::string("fxp\0*.fxp\0\0", 11));
    EXPECT_EQ(o.lpstrCustomFilter, nullptr);
    EXPECT_EQ(o.nFilterIndex, 1u);
    EXPECT_EQ(recorded.file, "Warm Keys");
    EXPECT_EQ(o.nMaxFile, 1023u);
    EXPECT_EQ(o.lpstrFileTitle, nullptr);
    EXPECT_EQ(recorded.folder, "C:\\p");
    EXPECT_EQ(o.lpstrTitle, nullptr);
    EXPECT_EQ(recorded.extension, "fxp");
    EXPECT_EQ(o.Flags, 0x8B8026u);
    EXPECT_EQ(o.lpfnHook, &centreDialogHook);
    EXPECT_EQ(o.lpTemplateName, nullptr);
}

TEST_F(FakeCommonDialog, OpenRequestAndLimits) {
    recorded.answer = "C:\\b\\All.fxb";
    const std::string longName(2000, 'n'), longFolder(1500, 'f');
    std::string path;
    ASSERT_TRUE(chooseOpenFile(path, longName, "abcdefghij", longFolder));
    EXPECT_FALSE(recorded.save);
    EXPECT_EQ(recorded.ofn.hwndOwner, nullptr);
    EXPECT_EQ(recorded.file, std::string(1023, 'n'));  // the buffer of 1024 keeps its NUL
    EXPECT_EQ(recorded.folder, std::string(1023, 'f'));
    // The default extension is cut to seven characters, while the filter below still carries all
    // ten.
    EXPECT_EQ(recorded.extension, "abcdefg");
    EXPECT_EQ(recorded.filter, std::string("abcdefghij\0*.abcdefghij\0\0", 25));

    // No proposed name: an empty buffer.
    ASSERT_TRUE(chooseOpenFile(path, "", "fxb", "C:\\b"));
    EXPECT_EQ(recorded.file, "");
    EXPECT_EQ(path, "C:\\b\\All.fxb");
}

TEST_F(FakeCommonDialog, NamesOutsideTheCodePageGoThroughWhole) {
    // UTF-8 in, UTF-16 at the dialog, UTF-8 back: Cyrillic, CJK (a character
    // whose Shift-JIS second byte is an ASCII capital) and accents.
    const std::string folder = "C:\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 \xE9\x9F\xB3\xE6\xA5\xBD";
    const std::string name = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88 Caf\xC3\xA9";
    const std::string answer = folder + "\\" + name + ".fxp";
    // Only the pointer is stored, so the answer string has to outlive the call.
    recorded.answer = answer.c_str();
    std::string path;
    ASSERT_TRUE(chooseSaveFile(path, name, "fxp", folder));
    EXPECT_EQ(recorded.folder, folder);
    EXPECT_EQ(recorded.file, name);
    EXPECT_EQ(path, answer);
}

TEST_F(FakeCommonDialog, CancelAndFailureGiveNoPath) {
    recorded.error = 0;  // the user's cancel
    // No answer is set in this test, so the fake returns FALSE each time and the error value alone
    // separates a cancel from a failure.
    EXPECT_EQ(runFileDialog({FileDialogKind::open, "", "fxp", "C:\\", 0, ""}).outcome, FileDialogOutcome::cancelled);
    recorded.error = FNERR_BUFFERTOOSMALL;
    const FileDialogResult r = runFileDialog({FileDialogKind::save, "", "fxp", "C:\\", 0, ""});
    EXPECT_EQ(r.outcome, FileDialogOutcome::failed);
    EXPECT_EQ(r.path, "");
    // A caller's old path must not survive an unsuccessful call, hence the non-empty start value.
    std::string path = "stale";
    EXPECT_FALSE(chooseSaveFile(path, "x", "fxp", "C:\\"));
    EXPECT_EQ(path, "");
}

// --- the hook on real windows -------------------------------------------

RECT rectOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

TEST(FileDialogHook, CentresTheHookWindowsParentOverTheOwner) {
    // The odd sizes pin down the rounding. Each half is cut separately, 300 - 150 = 150, whereas
    // halving the difference, 299 / 2 = 149, would put the left edge at 249.
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 100, 100, 600, 401, nullptr, nullptr, nullptr, nullptr);
    if (!owner) GTEST_SKIP() << "no window station";
    HWND dialog = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP, 0, 0, 301, 201, owner, nullptr, nullptr, nullptr);
    // The hook receives a child window of the dialog, so the window to be moved is this one's
    // parent.
    HWND hook = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, dialog, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog && hook);
    OPENFILENAMEW ofn{};
    ofn.hwndOwner = owner;

    // Other messages are left to the dialog.
    EXPECT_EQ(centreDialogHook(hook, WM_SIZE, 0, reinterpret_cast<LPARAM>(&ofn)), 0u);
    EXPECT_EQ(rectOf(dialog).left, 0);

    EXPECT_EQ(centreDialogHook(hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ofn)), 0u);
    const RECT r = rectOf(dialog);
    // left = 100 + 600/2 - 301/2 = 250, top = 100 + 401/2 - 201/2 = 200; size kept.
    EXPECT_EQ(r.left, 250);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, 301);
    EXPECT_EQ(r.bottom - r.top, 201);

    // An owner partly off screen to the left and above: centred on it would
    // put the dialog off the screen, so it is kept inside the work area.
    SetWindowPos(owner, nullptr, -500, -300, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    // Unclamped, the position would be left = -500 + 100 - 150 = -550 and top = -300 + 50 - 100 =
    // -350.
    centreDialogHook(hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ofn));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The nearest monitor is asked for because the owner may now lie on none at all. Comparing
    // with its work area keeps the check independent of screen size and task bar.
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_EQ(rectOf(dialog).left, monitor.rcWork.left);
    EXPECT_EQ(rectOf(dialog).top, monitor.rcWork.top);
    EXPECT_EQ(rectOf(dialog).right - rectOf(dialog).left, 301);

    // Once laid out (CDN_INITDONE) the dialog is centred again at its final size.
    SetWindowPos(owner, nullptr, 100, 100, 600, 401, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(dialog, nullptr, 0, 0, 301, 227, SWP_NOZORDER | SWP_NOACTIVATE);
    // For WM_NOTIFY the request is reached through lpOFN in this structure, not directly through
    // the message parameter as with WM_INITDIALOG.
    OFNOTIFYW notify{};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = CDN_SELCHANGE;
    notify.lpOFN = &ofn;
    centreDialogHook(hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(rectOf(dialog).top, 0);  // other notifications move nothing
    notify.hdr.code = CDN_INITDONE;
    EXPECT_EQ(centreDialogHook(hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)), 0u);
    EXPECT_EQ(rectOf(dialog).left, 250);
    // The new height of 227 halves to 113, giving 187 where the earlier height gave 200.
    EXPECT_EQ(rectOf(dialog).top, 100 + 200 - 113);

    // Without an owner nothing moves.
    ofn.hwndOwner = nullptr;
    SetWindowPos(dialog, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    centreDialogHook(hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ofn));
    EXPECT_EQ(rectOf(dialog).left, 5);
    // Destroying the owner also destroys the dialog it owns, and with that the hook child.
    DestroyWindow(owner);
}

// --- a real dialog --------------------------------------------------------

// The whole screen as a PNG, so the dialog can be looked at.
void saveScreenshot(const std::string& path) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
        const auto* bgra = static_cast<const unsigned char*>(bits);
        // GDI stores each pixel as blue, green, red and a spare byte, while the PNG writer expects
        // red first. The spare byte is not dependable as alpha, so every pixel is made opaque.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = bgra[i + 2];
            rgba[i + 1] = bgra[i + 1];
            rgba[i + 2] = bgra[i];
            rgba[i + 3] = 255;
        }
        const std::string folder = path.substr(0, path.find_last_of("/\\"));
        // This creates only the last folder of the path. If it already exists the call fails and
        // the result is ignored.
        CreateDirectoryA(folder.c_str(), nullptr);
        stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
    }
    // The pixel memory belongs to the bitmap and goes with it, so it must not be read after this.
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

struct FoundDialog {
    HWND owner;
    HWND dialog;
};

BOOL CALLBACK findOwnedDialog(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<FoundDialog*>(p);
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    // #32770 is the window class of Windows dialogs. The owner test rules out dialogs of other
    // windows, and the visibility test makes the watcher wait until the dialog is shown.
    if (GetWindow(w, GW_OWNER) == f->owner && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
        f->dialog = w;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

TEST(FileDialogReal, OpensCentredOverItsOwner) {
    HWND owner = CreateWindowExA(0, "STATIC", "Tolvane", WS_POPUP | WS_VISIBLE | WS_BORDER, 260, 180, 760, 560,
                                 nullptr, nullptr, nullptr, nullptr);
    if (!owner) GTEST_SKIP() << "no display";
    std::atomic<bool> done{false};
    RECT dialogRect{};
    bool seen = false;
    // chooseOpenFile blocks this thread while the dialog is open, so a second thread, started
    // beforehand, has to find, measure and close it. It looks up to 200 times at 50 ms intervals,
    // about ten seconds.
    std::thread watcher([&] {
        FoundDialog f{owner, nullptr};
        for (int i = 0; i < 200 && !f.dialog; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EnumWindows(findOwnedDialog, reinterpret_cast<LPARAM>(&f));
        }
        if (f.dialog) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let it paint
            seen = true;
            GetWindowRect(f.dialog, &dialogRect);
            saveScreenshot(TOLVANE_BINARY_DIR "/screenshots/filedialog_wine.png");
            // Measuring and the screenshot come first because this cancel closes the dialog and
            // lets the blocked call return.
            PostMessageA(f.dialog, WM_COMMAND, IDCANCEL, 0);
        }
        done = true;
    });
    std::string path = "stale";
    const bool chosen = chooseOpenFile(path, "", "fxp", "C:\\", reinterpret_cast<uintptr_t>(owner));
    // The join makes seen and dialogRect, both plain variables written by the watcher, ready to
    // read here.
    watcher.join();
    DestroyWindow(owner);
    // Skipping waits until the thread is joined and the owner window is gone, so neither is left
    // behind.
    if (!seen) GTEST_SKIP() << "the dialog did not appear";
    EXPECT_FALSE(chosen);
    EXPECT_EQ(path, "");
    // The centre is 640, 460. Halves are cut as in the hook test, so a dialog 301 wide would start
    // at 640 - 150 = 490.
    const int ownerCentreX = 260 + 760 / 2, ownerCentreY = 180 + 560 / 2;
    const int w = dialogRect.right - dialogRect.left, h = dialogRect.bottom - dialogRect.top;
    EXPECT_EQ(dialogRect.left, ownerCentreX - w / 2);
    EXPECT_EQ(dialogRect.top, ownerCentreY - h / 2);
}

}  // namespace
#endif
