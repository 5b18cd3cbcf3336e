#pragma once
// The product's editor as a plug-in format's window extension drives it:
// embedded into the host's window (an X11 window id or an HWND, as a
// pointer), idled on a timer the format provides or on the host's idle call.
// The adapter keeps it as long as the instance (or user interface), so that
// any thread's value reports always find it; closing the host's view only
// closes it.
#include <cstdint>

class EmbeddedEditor {
public:
    virtual ~EmbeddedEditor() = default;
    virtual bool open(void* parent) = 0;
    virtual void close() = 0;
    virtual void idle() = 0;
    /// The window's size in its pixels (the zoomed size).
    virtual void size(uint32_t& width, uint32_t& height) = 0;
    /// The host's scale for the window, followed unless the user picked a
    /// zoom; false when it is not taken.
    virtual bool scale(double factor) = 0;
    /// A parameter value (index) or an editor tag; any thread.
    virtual void value(int32_t tag, float value) = 0;
    /// While open: the file descriptor its window's events arrive on (the X
    /// connection), which a host's run loop may watch to idle it; -1 when none.
    virtual int eventSource() { return -1; }
    /// While open: the editor's own window (an X11 window id or an HWND, as a
    /// pointer), for a format that hands it to the host; null when none.
    virtual void* window() { return nullptr; }

    /// Opens the editor in `parent` and gives the size it opened at: the skin
    /// sets it as the editor opens, so `changed` tells whether a host that
    /// asked for the size before has to be told the new one.
    bool openSized(void* parent, uint32_t& width, uint32_t& height, bool& changed) {
        uint32_t before = 0, beforeHeight = 0;
        size(before, beforeHeight);
        if (!open(parent)) return false;
        size(width, height);
        changed = width != before || height != beforeHeight;
        return true;
    }
};
