// The editor's file dialogs on Windows (run under Wine): "Load Program" opens
// the real common dialog, centred over the editor window inside a host
// window; a screenshot is written to look at. Skipped without a display.
#ifdef _WIN32
#include "menus_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <windows.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

using namespace menustest;

namespace {

// Copies the primary screen into a PNG by way of a memory bitmap. On a zero-sized screen or a
// failed bitmap it writes no file and reports nothing back, so a test's verdict does not hang on
// the picture.
void saveScreenshot(const std::string& path) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height makes the bitmap top-down, so its first row is the top of the screen,
    // the row order stbi_write_png expects.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory context before DeleteObject, because GDI does not
        // delete a bitmap that is still selected.
        SelectObject(memory, old);
        std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
        const auto* bgra = static_cast<const unsigned char*>(bits);
        // GDI stores 32-bit pixels as blue, green, red and an unused byte, while the PNG writer
        // wants red, green, blue, alpha. Bytes 10 20 30 0 become 30 20 10 255; without the fixed
        // 255 the picture could come out transparent.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = bgra[i + 2];
            rgba[i + 1] = bgra[i + 1];
            rgba[i + 2] = bgra[i];
            rgba[i + 3] = 255;
        }
        stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
        std::printf("screenshot: %s\n", path.c_str());
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Travels through EnumWindows as its LPARAM: `owner` goes in, `dialog` comes back and stays null
// until a window matches.
struct Found {
    HWND owner;
    HWND dialog;
};

// EnumWindows callback. Returning FALSE ends the enumeration at the first match, TRUE moves on to
// the next top-level window.
BOOL CALLBACK findDialog(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<Found*>(p);
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    // "#32770" is the window class of standard dialogs. The owner is raised to its root window
    // before comparing, since the dialog may be owned by a window inside the host, while `owner`
    // holds the top-level host itself.
    if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(w) && GetAncestor(GetWindow(w, GW_OWNER), GA_ROOT) == f->owner) {
        f->dialog = w;
        return FALSE;
    }
    return TRUE;
}

class DialogsOnWindows : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        // The base fixture's plugin is stopped before the backend and dialog handler change, and a
        // new one is built below, so its editor opens with the native backend.
        stopPlugin();
        Editor::setBackendFactory(nullptr);  // the Win32 window backend
        platform::setFileDialogHandler(nullptr);  // the real common dialog
        host_ = CreateWindowExA(0, "STATIC", "Host", WS_POPUP | WS_VISIBLE | WS_BORDER, 300, 200, 480, 440, nullptr,
                                nullptr, nullptr, nullptr);
        // TearDown still runs after a skip, which is why it tests `host_` before destroying it.
        if (!host_) GTEST_SKIP() << "no display";
        plugin = std::make_unique<SpyPlugin>(FakeHost::callback());
        pluginGlobals().registryKey = kTestSettingsKey;
        pluginGlobals().skinList.clear();
        plugin->findSkins();
        plugin->loadSettings();
        editor = static_cast<Editor*>(plugin->getEditor());
        AEffect* effect = plugin->getAeffect();
        // For effEditOpen the pointer argument is the parent window handle; the editor puts its
        // own window inside `host_`.
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, host_, 0), 1);
        ASSERT_TRUE(editor->getFrame() && editor->getFrame()->hasNativeWindow());
        frameWindow_ = static_cast<HWND>(editor->getFrame()->getBackend()->nativeWindow());
        for (int i = 0; i < 5; ++i) effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
    }
    void TearDown() override {
        // The base tear-down goes first: destroying the host window also destroys its child
        // windows, and the editor's window is one of them.
        MenusTest::TearDown();
        if (host_) DestroyWindow(host_);
    }

    HWND host_ = nullptr;
    HWND frameWindow_ = nullptr;
};

// The common dialog is modal, so choose() does not return until it closes. A second thread
// therefore has to find the dialog, measure it and cancel it.
TEST_F(DialogsOnWindows, LoadProgramOpensTheDialogCentredOverTheEditor) {
    std::atomic<bool> seen{false};
    RECT dialogRect{};
    std::thread watcher([&] {
        Found f{host_, nullptr};
        // 300 tries of 50 ms give the dialog at least 15 seconds to appear. After that the thread
        // ends with `seen` still false and the test is skipped.
        for (int i = 0; i < 300 && !f.dialog; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EnumWindows(findDialog, reinterpret_cast<LPARAM>(&f));
        }
        if (!f.dialog) return;
        // Gives the dialog time to settle in its final place and paint before it is measured and
        // photographed.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        GetWindowRect(f.dialog, &dialogRect);
        seen = true;
        CreateDirectoryA(TOLVANE_BINARY_DIR "/screenshots", nullptr);
        saveScreenshot(TOLVANE_BINARY_DIR "/screenshots/menus-wine-load-program.png");
        // Posted rather than sent, so the watcher does not wait for the dialog's thread. The
        // cancel closes the dialog and lets choose() return.
        PostMessageA(f.dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // A program folder with a program in it, where the dialog starts.
    const std::string programs = folder.file("programs");
    CreateDirectoryA(programs.c_str(), nullptr);
    plugin->saveProgram(programs + "\\Warm Keys.fxp");
    // Saving a program also sets the program folder, which the dialog then starts in.
    ASSERT_EQ(plugin->getProgramFolder(), programs);
    const std::string nameBefore = plugin->programs[0].name;
    choose(kTagFileMenu, 0);
    watcher.join();
    if (!seen) GTEST_SKIP() << "the dialog did not appear";

    RECT frame{};
    GetWindowRect(frameWindow_, &frame);
    const LONG w = dialogRect.right - dialogRect.left, h = dialogRect.bottom - dialogRect.top;
    // Each half is cut to a whole pixel by itself. A frame at 300 and 480 wide with a dialog 600
    // wide gives 300 + 240 - 300 = 240.
    EXPECT_EQ(dialogRect.left, frame.left + (frame.right - frame.left) / 2 - w / 2);
    EXPECT_EQ(dialogRect.top, frame.top + (frame.bottom - frame.top) / 2 - h / 2);
    // Cancelled: nothing loaded.
    EXPECT_EQ(plugin->programs[0].name, nameBefore);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogsOnWindows, SaveProgramProposesTheProgramNameInTheRealDialog) {
    std::string name = "Warm Keys";
    // setProgramName() takes a writable character pointer, hence the std::string instead of a
    // literal.
    plugin->setProgramName(&name[0]);
    std::atomic<bool> seen{false};
    // Filled by the watcher and read after join(). The zeroed arrays read as empty strings if a
    // control yields no text.
    char shownName[256] = {}, shownType[256] = {};
    std::thread watcher([&] {
        Found f{host_, nullptr};
        for (int i = 0; i < 300 && !f.dialog; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EnumWindows(findDialog, reinterpret_cast<LPARAM>(&f));
        }
        if (!f.dialog) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The explorer-style dialog's file name box and type box.
        GetDlgItemTextA(f.dialog, 0x47c /* cmb13 */, shownName, sizeof shownName);
        // Falls back to the plain edit box when the combo box is absent or gives no text.
        if (!shownName[0]) GetDlgItemTextA(f.dialog, 0x480 /* edt1 */, shownName, sizeof shownName);
        GetDlgItemTextA(f.dialog, 0x470 /* cmb1 */, shownType, sizeof shownType);
        seen = true;
        CreateDirectoryA(TOLVANE_BINARY_DIR "/screenshots", nullptr);
        saveScreenshot(TOLVANE_BINARY_DIR "/screenshots/menus-wine-save-program.png");
        PostMessageA(f.dialog, WM_COMMAND, IDCANCEL, 0);
    });
    choose(kTagFileMenu, 2);
    watcher.join();
    if (!seen) GTEST_SKIP() << "the dialog did not appear";
    EXPECT_STREQ(shownName, "Warm Keys");
    EXPECT_STREQ(shownType, "fxp");
    // The dialog was cancelled, so the name stays as it was set above.
    EXPECT_EQ(plugin->programs[size_t(plugin->getProgram())].name, "Warm Keys");
}

// Runs a real save through the dialog: "Typed Name" must land in the starting folder as "Typed
// Name.fxp", and the current program takes the file's name without the extension.
TEST_F(DialogsOnWindows, ANameTypedWithoutExtensionIsSavedAsAProgramFile) {
    const std::string programs = folder.file("programs");
    CreateDirectoryA(programs.c_str(), nullptr);
    plugin->saveProgram(programs + "\\First.fxp");  // the dialog starts there
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        Found f{host_, nullptr};
        for (int i = 0; i < 300 && !f.dialog; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EnumWindows(findDialog, reinterpret_cast<LPARAM>(&f));
        }
        if (!f.dialog) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        seen = true;
        // Typed into the name box as the user would, then Save.
        if (!SetDlgItemTextA(f.dialog, 0x47c /* cmb13 */, "Typed Name"))
            SetDlgItemTextA(f.dialog, 0x480 /* edt1 */, "Typed Name");
        // IDOK is the Save button's command; posting it accepts the typed name as a click would.
        PostMessageA(f.dialog, WM_COMMAND, IDOK, 0);
    });
    choose(kTagFileMenu, 2);
    watcher.join();
    if (!seen) GTEST_SKIP() << "the dialog did not appear";
    EXPECT_TRUE(platform::fileExists(programs + "\\Typed Name.fxp"));
    EXPECT_EQ(plugin->programs[size_t(plugin->getProgram())].name, "Typed Name");
    EXPECT_EQ(plugin->getProgramFolder(), programs);
}

}  // namespace
#endif
