/*
 * Wraps the product's Editor in the EmbeddedEditor interface, so that an adapter can open, size,
 * feed and close it without knowing its type. The Editor is held by value and lives as long as the
 * wrapper, while the instrument passed in is handed on to it as a plain pointer.
 */
#pragma once
// The product's editor, the one the VST 2 library shows, as the formats with
// an embedded view (CLAP, VST3, the LV2 user interface) drive it.
#include <cstdint>

#include "editor/Editor.h"
#include "gui/CFrame.h"
#include "plugin/EmbeddedEditor.h"

class TolvaneEditorWindow : public EmbeddedEditor {
public:
    explicit TolvaneEditorWindow(EditorHost* instrument) : editor(nullptr, instrument) {}
    bool open(void* parent) override { return editor.open(parent) && editor.isOpen(); }
    void close() override { editor.close(); }
    void idle() override { editor.idle(); }
    void size(uint32_t& width, uint32_t& height) override {
        const ERect& r = editor.getEditorRect();
        width = static_cast<uint32_t>(r.right - r.left);
        height = static_cast<uint32_t>(r.bottom - r.top);
    }
    bool scale(double factor) override {
        editor.setHostScale(factor);
        return true;
    }
    void value(int32_t tag, float v) override { editor.setParameter(tag, v); }
    // Without a frame or a backend there is nothing to wait on, which -1 tells the caller;
    // window() answers null in the same cases.
    int eventSource() override {
        CFrame* frame = editor.getFrame();
        return frame && frame->getBackend() ? frame->getBackend()->eventSource() : -1;
    }
    void* window() override {
        CFrame* frame = editor.getFrame();
        return frame && frame->getBackend() ? frame->getBackend()->nativeWindow() : nullptr;
    }

private:
    Editor editor;
};
