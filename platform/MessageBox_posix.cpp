// The message box on Linux: a small modal X11 window on a connection of its
// own (so it never interferes with the host's), or standard error when no
// display can be opened.
//
// The Xlib functions are referenced weakly: a library that needs Xlib for
// nothing but this box (the LV2 plug-in library, which hosts without a
// display load too) is linked without it, and the box then falls back to
// standard error unless the host process has Xlib loaded.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/MessageBox.h"

#pragma weak XAllocSizeHints
#pragma weak XChangeProperty
#pragma weak XClearWindow
#pragma weak XCloseDisplay
#pragma weak XCreateGC
#pragma weak XCreateSimpleWindow
#pragma weak XDestroyWindow
#pragma weak XDrawRectangle
#pragma weak XDrawString
#pragma weak XFree
#pragma weak XFreeFont
#pragma weak XFreeFontInfo
#pragma weak XFreeGC
#pragma weak XGContextFromGC
#pragma weak XInternAtom
#pragma weak XLoadQueryFont
#pragma weak XLookupKeysym
#pragma weak XMapRaised
#pragma weak XNextEvent
#pragma weak XOpenDisplay
#pragma weak XQueryFont
#pragma weak XSelectInput
#pragma weak XSetBackground
#pragma weak XSetFont
#pragma weak XSetForeground
#pragma weak XSetWMNormalHints
#pragma weak XSetWMProtocols
#pragma weak XStoreName
#pragma weak XTextWidth

namespace platform {
namespace {

// Cuts at each '\n' and keeps empty pieces, so there is at least one line: "" gives one empty
// line, and "a\n" gives "a" and an empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Replaces a property with a list of atoms. Xlib reads format 32 data as an array of longs, the
// size of an Atom, so the vector's storage can be passed as it is.
void setAtomProperty(Display* d, Window w, const char* property, const std::vector<const char*>& values) {
    std::vector<Atom> atoms;
    for (const char* v : values) atoms.push_back(XInternAtom(d, v, False));
    XChangeProperty(d, w, XInternAtom(d, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// Answers false only before a window exists, so the caller can still print the text elsewhere;
// true means the user has closed the box. It blocks in its own event loop until then.
bool showX11Box(const std::string& caption, const std::string& text) {
    if (XOpenDisplay == nullptr) return false;  // no Xlib in the process
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;

    const int screen = DefaultScreen(d);
    // A fixed-width font, so lines centred with spaces look centred.
    XFontStruct* font = XLoadQueryFont(d, "fixed");
    // Remembered for the clean-up, where the two ways of getting a font need different release
    // calls.
    const bool loadedFont = font != nullptr;
    if (font == nullptr) font = XQueryFont(d, XGContextFromGC(DefaultGC(d, screen)));
    if (font == nullptr) {
        XCloseDisplay(d);
        return false;
    }

    const std::vector<std::string> lines = splitLines(text);
    // With ascent 11 and descent 2, a line is 15 high and the button 25. Two lines then give a
    // height of 16 + 30 + 16 + 25 + 16 = 103, and the button starts at 103 - 16 - 25 = 62, one
    // margin below the text.
    const int lineHeight = font->ascent + font->descent + 2;
    const int margin = 16;
    int textWidth = 0;
    for (const std::string& l : lines) textWidth = std::max(textWidth, XTextWidth(font, l.c_str(), static_cast<int>(l.size())));
    const int buttonWidth = std::max(80, XTextWidth(font, "OK", 2) + 24);
    const int buttonHeight = lineHeight + 10;
    const int width = std::max(textWidth, buttonWidth) + 2 * margin;
    const int height = margin + static_cast<int>(lines.size()) * lineHeight + margin + buttonHeight + margin;
    const int x = (DisplayWidth(d, screen) - width) / 2;
    const int y = (DisplayHeight(d, screen) - height) / 2;

    const unsigned long black = BlackPixel(d, screen);
    const unsigned long white = WhitePixel(d, screen);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 1, black, white);
    XStoreName(d, w, caption.c_str());
    // XStoreName sets the older WM_NAME, which carries no UTF-8 marking; window managers that know
    // _NET_WM_NAME take the title from here.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(caption.c_str()),
                    static_cast<int>(caption.size()));
    setAtomProperty(d, w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
    // Set before the window is mapped, because the window manager reads the initial state at that
    // moment.
    setAtomProperty(d, w, "_NET_WM_STATE", {"_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE"});
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        // Equal minimum and maximum sizes keep the window from being resized; the layout is worked
        // out once and never again.
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(d, w, hints);
        XFree(hints);
    }
    // Asks for a message when the user closes the window. Without it the window manager may cut
    // the connection, and Xlib answers a lost connection by ending the process, here the host.
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    // Chosen before mapping, so the first Expose is not missed. StructureNotifyMask is what
    // delivers DestroyNotify.
    XSelectInput(d, w, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);

    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetFont(d, gc, font->fid);
    XSetForeground(d, gc, black);
    XSetBackground(d, gc, white);
    XMapRaised(d, w);

    const int buttonX = (width - buttonWidth) / 2;
    const int buttonY = height - margin - buttonHeight;
    bool pressed = false;
    bool done = false;
    bool destroyed = false;
    while (!done) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
            case Expose:
                // The count tells how many Expose events still follow; only the last of a run
                // redraws, and it redraws everything.
                if (e.xexpose.count != 0) break;
                XClearWindow(d, w);
                for (std::size_t i = 0; i < lines.size(); ++i)
                    XDrawString(d, w, gc, margin, margin + font->ascent + static_cast<int>(i) * lineHeight,
                                lines[i].c_str(), static_cast<int>(lines[i].size()));
                XDrawRectangle(d, w, gc, buttonX, buttonY, static_cast<unsigned>(buttonWidth),
                               static_cast<unsigned>(buttonHeight));
                XDrawRectangle(d, w, gc, buttonX + 2, buttonY + 2, static_cast<unsigned>(buttonWidth - 4),
                               static_cast<unsigned>(buttonHeight - 4));
                // The y given to XDrawString is the baseline. With the 25-high button, ascent 11
                // and descent 2 it lies 17 below the button's top, leaving 6 free above and below
                // the letters.
                XDrawString(d, w, gc, buttonX + (buttonWidth - XTextWidth(font, "OK", 2)) / 2,
                            buttonY + (buttonHeight + font->ascent - font->descent) / 2, "OK", 2);
                break;
            case ButtonPress:
                pressed = e.xbutton.button == Button1;
                break;
            case ButtonRelease:
                // The click counts on release, and only inside the button, so dragging off it
                // before letting go cancels.
                if (pressed && e.xbutton.x >= buttonX && e.xbutton.x < buttonX + buttonWidth &&
                    e.xbutton.y >= buttonY && e.xbutton.y < buttonY + buttonHeight)
                    done = true;
                pressed = false;
                break;
            case KeyPress: {
                // Index 0 is the unshifted symbol, so Shift or Caps Lock makes no difference.
                const KeySym key = XLookupKeysym(&e.xkey, 0);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) done = true;
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) done = true;
                break;
            case DestroyNotify:
                // The window is already gone, so the clean-up must not destroy it again: that
                // would raise an X error, which by default ends the process.
                destroyed = done = true;
                break;
            default:
                break;
        }
    }

    XFreeGC(d, gc);
    // XFreeFont also unloads the font from the server; XFreeFontInfo releases only the local
    // description, as this font was not loaded here.
    if (loadedFont)
        XFreeFont(d, font);
    else
        XFreeFontInfo(nullptr, font, 1);
    if (!destroyed) XDestroyWindow(d, w);
    XCloseDisplay(d);
    return true;
}

}  // namespace

// Tries the window only when DISPLAY is set and not empty; otherwise, or when the window cannot be
// made, the text goes to standard error.
void showSystemMessageBox(const std::string& caption, const std::string& text) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0' && showX11Box(caption, text)) return;
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace platform
