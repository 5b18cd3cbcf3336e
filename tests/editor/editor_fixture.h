/*
 * Gives editor tests a working plug-in shell whose engine, host, skins and message boxes are all
 * under the test's control. A test fills the engine's GUI pages and may write a skin, then opens
 * the editor, which draws through a headless backend, and sends mouse events to its frame. What
 * the shell reports to the host lands in one record shared by the whole process, so it is cleared
 * before each test. The plug-in owns the editor, and the fixture keeps plain pointers to the
 * editor and its backend that end with the plug-in.
 */
#pragma once
// A small plug-in for editor tests: the real shell (VSTPellinBase) over an
// engine whose GUI description pages the test writes, with a recording host
// callback and skins written to a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/Editor.h"
#include "platform/Exception.h"
#include "engine/PellinBase.h"
#include "gui/vstgui.h"
#include "platform/MessageBox.h"
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"
#include "support/OpenShell.h"
#include "skins/SkinLoader.h"

namespace editortest {

// --- Host ------------------------------------------------------------------------

struct HostRecord {
    std::vector<std::pair<int32_t, float>> automated;  ///< audioMasterAutomate (index, value)
    int32_t updateDisplays = 0;
    int32_t beginEdits = 0;
    int32_t endEdits = 0;
    void clear() { *this = HostRecord(); }
};

// A static local in an inline function is a single object across every source file that includes
// this header. The callback gets no pointer to a test, so it has to reach its record this way.
inline HostRecord& host() {
    static HostRecord record;
    return record;
}

// Edits are told apart by opcode: a gesture counts one begin and one end, while each automated
// value is appended in the order it came. An opcode not listed answers 0.
inline VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    switch (opcode) {
        case 0: host().automated.emplace_back(index, opt); return 0;  // audioMasterAutomate
        case 1: return 2400;                                           // audioMasterVersion
        case 42: ++host().updateDisplays; return 1;                     // audioMasterUpdateDisplay
        case 43: ++host().beginEdits; return 1;                         // audioMasterBeginEdit
        case 44: ++host().endEdits; return 1;                           // audioMasterEndEdit
        default: return 0;
    }
}

// --- Engine ----------------------------------------------------------------------

constexpr int32_t kParams = 37;

/// Stores normalised values; displays them with two decimals; accepts typed
/// numbers between 0 and 1 and ignores everything else.
class FakeEngine : public PellinBase {
public:
    // The array has no initialiser of its own, so without this loop the first reads would return
    // indeterminate values.
    FakeEngine() {
        for (float& v : values) v = 0.0f;
    }
    // An index equal to throwOn raises the project's own exception type and one equal to
    // throwUnknownOn raises a standard one, so a test can drive both kinds of handler. Other
    // indices outside 0 to 36 are ignored.
    void setParameter(int32_t index, float value) override {
        if (index == throwOn) throw vstexception::Exception("test failure");
        if (index == throwUnknownOn) throw std::runtime_error("not ours");
        if (index >= 0 && index < kParams) values[index] = value;
    }
    float getParameter(int32_t index) override { return index >= 0 && index < kParams ? values[index] : 0.0f; }
    std::string getParameterDisplay(int32_t index) override {
        // The same setting makes both writing and displaying a parameter fail.
        if (index == throwOn) throw vstexception::Exception("display failure");
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(getParameter(index)));
        return text;
    }
    void setParameterFromText(int32_t index, const std::string& text) override {
        if (text.empty() || index < 0 || index >= kParams) return;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // The number must use up the whole text: "0.5" is stored, while "0.5x" stops at the x and
        // leaves the old value. Text without a number leaves end at the start and is dropped too.
        if (end == text.c_str() || *end != 0 || v < 0.0 || v > 1.0) return;
        values[index] = static_cast<float>(v);
    }
    // Copies the page into one shared list, so the returned pointer stays the same but its content
    // is replaced by the next call. An unknown page gives an empty list, not null.
    GuiDescription* getGuiDescription(int32_t page) override {
        guiList.clear();
        auto it = pages.find(page);
        if (it != pages.end()) guiList = it->second;
        return &guiList;
    }
    void getModuleArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override {
        *x = 270;
        *y = 47;
        *width = 500;
        *height = 400;
    }
    const std::string& getMidiLearnKey(int32_t) override {
        static const std::string key = "Test::Test";
        return key;
    }

    float values[kParams];
    std::map<int32_t, GuiDescription> pages;
    GuiDescription guiList;
    int32_t throwOn = -1;
    int32_t throwUnknownOn = -1;
};

/// The shell over the fake engine, with its own skin path and list.
class TestPlugin : public OpenShell<VSTPellinBase> {
public:
    // The base is constructed before fakeEngine exists, so the engine can only be attached here in
    // the body.
    TestPlugin() : OpenShell<VSTPellinBase>(hostCallback, 64, kParams) {
        engine = &fakeEngine;
        for (size_t i = 0; i < programs.size(); ++i) programs[i].name = "Program " + std::to_string(i);
    }
    // fakeEngine is destroyed before the base destructor runs. Clearing the pointer first keeps
    // the base from holding the address of a dead member.
    ~TestPlugin() override { engine = nullptr; }

    const std::string& getSkinPath() override { return skinPath; }
    const std::vector<std::string>& getSkinList() override { return skinList; }
    int32_t getSkinIndex() override { return skinIndex; }
    // Keeps index and path in step. An index outside the list is stored as given, but the path
    // becomes empty.
    void setSkinIndex(int32_t index) override {
        skinIndex = index;
        skinPath = index >= 0 && index < int32_t(skinList.size()) ? skinList[size_t(index)] : std::string();
    }
    const std::string& getPluginFolder() override { return folder; }
    void saveSettings() override {}
    void loadSettings() override {}
    void copyCurrentProgram() override { ++copies; }
    void pasteProgram() override { ++pastes; }
    // Unlike copy and paste, which are only counted, this one also runs the shell's real step.
    void nextProgram() override {
        ++nexts;
        VSTPellinBase::nextProgram();
    }

    FakeEngine fakeEngine;
    std::string skinPath;
    std::vector<std::string> skinList;
    int32_t skinIndex = 0;
    std::string folder;
    int copies = 0;
    int pastes = 0;
    int nexts = 0;
};

// --- Skins -------------------------------------------------------------------------

/// A 24-bit BMP of w x h pixels; `rgb(x, y)` gives 0xRRGGBB.
inline std::string makeBmp(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& rgb) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int32_t rowBytes = (w * 3 + 3) & ~3;
    const uint32_t dataSize = uint32_t(rowBytes) * uint32_t(h);
    // 54 is the 14-byte file header plus the 40-byte info header. Filling with zeros also sets the
    // row padding and the header fields not written below.
    std::string b(54 + dataSize, '\0');
    // BMP numbers are little-endian; writing byte by byte makes the result independent of the
    // machine's own order.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](size_t at, uint16_t v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    for (int32_t y = 0; y < h; ++y) {
        // A positive height means the rows are stored bottom up, so y = 0 goes last: with h = 3 it
        // starts two rows after the header.
        const size_t row = 54 + size_t(h - 1 - y) * size_t(rowBytes);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = rgb(x, y);
            // Pixels are stored blue, green, red, so the low byte of 0xRRGGBB comes first.
            b[row + size_t(x) * 3 + 0] = char(c & 0xFF);
            b[row + size_t(x) * 3 + 1] = char((c >> 8) & 0xFF);
            b[row + size_t(x) * 3 + 2] = char((c >> 16) & 0xFF);
        }
    }
    return b;
}

inline std::string solidBmp(int32_t w, int32_t h, uint32_t rgb = 0x808080) {
    return makeBmp(w, h, [rgb](int32_t, int32_t) { return rgb; });
}

inline std::string tempRoot() {
    const char* t = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!t) t = std::getenv("TEMP");
#endif
    // An empty variable counts as unset, which also guarantees that back() has a character to look
    // at.
    std::string root = t && *t ? t : "/tmp";
    if (root.back() != '/' && root.back() != '\\') root += skinPathSeparator();
    return root;
}

/// Writes a folder skin (skin.txt and BMP files) and answers its skin-list
/// path (folder + separator + "skin.txt").
inline std::string writeSkin(const std::string& name, const std::string& text,
                             const std::map<std::string, std::string>& bitmaps) {
    // The running number keeps skins of the same name apart within one process.
    static std::atomic<int> counter{0};
    const char sep = skinPathSeparator();
    const std::string folder = tempRoot() + "tolvane-editor-test-" + std::to_string(counter++) + "-" + name;
#ifdef _WIN32
    std::system(("mkdir \"" + folder + "\" 2>nul").c_str());
#else
    std::system(("mkdir -p '" + folder + "'").c_str());
#endif
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is returned. Binary mode stops Windows from expanding newline bytes, which would
    // corrupt the bitmaps written next.
    std::ofstream(folder + sep + "skin.txt", std::ios::binary) << text;
    for (const auto& b : bitmaps) std::ofstream(folder + sep + b.first + ".bmp", std::ios::binary) << b.second;
    return folder + sep + "skin.txt";
}

// --- Fixture ---------------------------------------------------------------------------

/// Records message boxes instead of showing them.
struct BoxRecorder {
    std::vector<std::string> boxes;
    platform::MessageBoxHandler previous;
    // The handler captures this object's address, so a recorder must stay where it was built until
    // its destructor puts the previous handler back.
    BoxRecorder() {
        previous = platform::setMessageBoxHandler(
            [this](const std::string& caption, const std::string& text) { boxes.push_back(caption + ": " + text); });
    }
    ~BoxRecorder() { platform::setMessageBoxHandler(previous); }
};

// Builds a fresh plug-in and editor for each test but does not open the window, which leaves room
// to set pages and a skin first. The recorder is declared before the plug-in and so outlives it.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The raw pointer is taken before ownership moves to the caller. It is set only once the
        // factory has run, and must not be used after the backend is gone.
        Editor::setBackendFactory([this] {
            auto b = std::make_unique<HeadlessBackend>();
            backend = b.get();
            return std::unique_ptr<FrameBackend>(std::move(b));
        });
        host().clear();
        plugin = std::make_unique<TestPlugin>();
        editor = new Editor(plugin.get(), plugin.get());  // owned by the plug-in
    }
    void TearDown() override {
        // The plug-in goes first and takes the editor with it; the factory, whose lambda captures
        // this fixture, is removed after that.
        plugin.reset();
        Editor::setBackendFactory(nullptr);
    }

    void setMainPage(GuiDescription page) { plugin->fakeEngine.pages[0] = std::move(page); }
    void setModulePage(int32_t number, GuiDescription page) { plugin->fakeEngine.pages[number] = std::move(page); }
    void useSkin(const std::string& path) {
        plugin->skinList = {path};
        plugin->setSkinIndex(0);
    }
    // A failed assertion here returns from this helper only, so the calling test goes on.
    void open() { ASSERT_TRUE(editor->open(nullptr)); }
    CFrame* frame() const { return editor->getFrame(); }
    // A missing control gives a rectangle of -1s instead of a null access, so a comparison fails
    // with a readable message.
    CRect rectOf(int32_t tag) const {
        CControl* c = editor->findControl(tag);
        return c ? c->getViewSize() : CRect(-1, -1, -1, -1);
    }
    /// Presses and releases the left (or given) button at the centre of a control.
    void click(CControl* control, int32_t buttons = kLButton) {
        const CRect& r = control->getViewSize();
        const CPoint p(r.left + r.width() / 2, r.top + r.height() / 2);
        frame()->dispatchMouseDown(p, buttons);
        frame()->dispatchMouseUp(p, 0);
    }

    BoxRecorder boxes;
    std::unique_ptr<TestPlugin> plugin;
    Editor* editor = nullptr;
    HeadlessBackend* backend = nullptr;
};

}  // namespace editortest
