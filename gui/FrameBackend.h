#pragma once
// What a window backend does for a frame: it owns the native child window,
// presents the frame's surface, turns native input into the frame's
// dispatch*() calls, runs popup menus and (optionally) native text entry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/GuiTypes.h"

class CFrame;
class CTextEdit;
class Surface;

/// A popup menu to show: entries (an entry "-" is a separator), the checked
/// entries, the entries per column (0 = one column) and the position of the
/// menu's top left in frame pixels.
struct PopupMenuRequest {
    std::vector<std::string> entries;
    std::vector<bool> checked;
    int32_t current = -1;
    int32_t itemsPerColumn = 0;
    CPoint position;
    int32_t fontSize = 12;
    /// Window pixels per frame pixel (the backend gets position and font
    /// size in window pixels; margins scale by it).
    double scale = 1.0;
    /// The menu's look (a menu button passes its own colours).
    CColor background{246, 246, 244, 255};
    CColor text{20, 20, 20, 255};
    CColor frame{90, 90, 90, 255};
    CColor highlight{54, 110, 200, 255};
    CColor highlightText{255, 255, 255, 255};
};

class FrameBackend {
public:
    virtual ~FrameBackend() = default;
    /// Called once the frame's surface exists; false when no window could be
    /// made (the frame still works, drawing off screen).
    virtual bool open(CFrame* frame, void* systemWindow) = 0;
    virtual void close() = 0;
    /// Shows the rectangle `r` of the surface on screen.
    virtual void present(const Surface& surface, const CRect& r) = 0;
    /// Delivers pending native events to the frame (never blocks).
    virtual void processEvents() = 0;
    /// Runs a popup menu until the user picks or dismisses it; the chosen
    /// entry index or -1.
    virtual int32_t popupMenu(const PopupMenuRequest& request) = 0;
    /// Starts native in-place text entry for `edit`; false when the backend
    /// has none (the control then edits with the keys the frame delivers).
    virtual bool beginTextEdit(CTextEdit* edit) { return false; }
    /// Ends native text entry (commit = keep the typed text).
    virtual void endTextEdit(CTextEdit* edit, bool commit) {}
    /// Text entry without a native control starts (true) or ends (false):
    /// the backend takes the keyboard focus for its window, and gives it
    /// back, only for that time.
    virtual void wantKeyboard(bool want) {}
    /// The window's new size in its own pixels.
    virtual void resize(int32_t width, int32_t height) {}
    /// The scale the system asks for this window (X11: Xft.dpi / 96 or
    /// GDK_SCALE; Windows: the DPI of the window's monitor / 96); 1 when it
    /// says nothing. A change later is told through CFrame::systemScaleChanged.
    virtual double systemScale() const { return 1.0; }
    /// The native window (HWND or X11 Window id as a pointer), or none.
    virtual void* nativeWindow() const { return nullptr; }
    /// The file descriptor the native events arrive on (the X connection's),
    /// for a host's run loop to watch; -1 when there is none.
    virtual int eventSource() const { return -1; }
};

/// The backend for tests and off-screen drawing: no window; popup menus
/// answer from a queue of scripted choices (-1 when it is empty).
class HeadlessBackend : public FrameBackend {
public:
    bool open(CFrame* frame, void* systemWindow) override { return true; }
    void close() override {}
    void present(const Surface& surface, const CRect& r) override { ++presentCount; lastPresented = r; }
    void processEvents() override {}
    int32_t popupMenu(const PopupMenuRequest& request) override;
    void resize(int32_t width, int32_t height) override { size = CPoint(width, height); }
    double systemScale() const override { return scale; }

    std::vector<int32_t> menuChoices;       ///< consumed front first
    std::vector<PopupMenuRequest> menusShown;
    int32_t presentCount = 0;
    CRect lastPresented;
    CPoint size;         ///< the last size the frame gave the window
    double scale = 1.0;  ///< what systemScale() answers
};

/// The platform's window backend (Win32 or X11).
std::unique_ptr<FrameBackend> createPlatformBackend();
