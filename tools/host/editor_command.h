#pragma once
// The top-level window that `tolvane-host editor` gives a plug-in's editor:
// X11 on Linux, Win32 on Windows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EditorHostWindow {
public:
    virtual ~EditorHostWindow() = default;
    /// Creates and shows a window whose client area is width x height.
    virtual bool create(int32_t width, int32_t height, const std::string& title) = 0;
    /// What effEditOpen takes: the X11 window id or the HWND, as a pointer.
    virtual void* parentHandle() const = 0;
    /// The host's display connection for effEditOpen's value (0 on Windows).
    virtual intptr_t displayHandle() const { return 0; }
    /// Delivers pending window events; false once the user closed the window.
    virtual bool pump() = 0;
    virtual void resize(int32_t width, int32_t height) = 0;
    /// The client area's pixels as shown on screen (the plug-in's child
    /// window included), ARGB rows top down.
    virtual bool capture(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) = 0;
    virtual void destroy() = 0;
    /// Called by pump() with each native event before the window looks at it
    /// (an XEvent* on X11), for hosts that add views and keys of their own.
    void setEventHook(std::function<void(void*)> hook) { eventHook_ = std::move(hook); }

protected:
    std::function<void(void*)> eventHook_;
};

/// The platform's window.
std::unique_ptr<EditorHostWindow> createEditorHostWindow();

class LoadedPlugin;
/// The size the plug-in's editor asks for (effEditGetRect); false without one.
bool editorSize(const LoadedPlugin& plugin, int32_t& width, int32_t& height);
/// Writes the window's client area as shown on screen to a PNG file.
bool saveScreenshot(EditorHostWindow& window, const std::string& path);
