#pragma once
// The editor side of the VST 2 protocol: the base of the plug-in's editor. The
// plug-in object forwards the editor opcodes (rect, open, close, idle, keys,
// knob mode, mouse wheel) to it.
#include <atomic>
#include <cstdint>

#include "vst/AEffect.h"

class AudioEffect;
class CFrame;

class AEffGUIEditor {
public:
    /// Registers this editor with `effect` (which then owns it and sets its
    /// has-editor flag).
    explicit AEffGUIEditor(AudioEffect* effect);
    /// The plug-in deletes its editor; a derived editor deletes its frame in close().
    virtual ~AEffGUIEditor();

    AEffGUIEditor(const AEffGUIEditor&) = delete;
    AEffGUIEditor& operator=(const AEffGUIEditor&) = delete;

    /// Hands out a pointer to `rect`, which lives as long as the editor.
    virtual bool getRect(ERect** rectOut);
    /// ptr: the parent HWND on Windows, the parent X11 window id on Linux.
    virtual bool open(void* ptr);
    virtual void close();
    /// Runs update() when postUpdate() asked for it.
    virtual void idle();
    /// Redraws what changed; the derived editor draws its frame.
    virtual void update() {}
    /// Asks for an update in the next idle; safe from any thread.
    virtual void postUpdate() { updateFlag.store(true, std::memory_order_release); }
    /// 1 when the key was used, -1 otherwise.
    virtual int32_t onKeyDown(VstKeyCode& keyCode) { return -1; }
    virtual int32_t onKeyUp(VstKeyCode& keyCode) { return -1; }
    virtual bool setKnobMode(int32_t mode) { return false; }
    /// distance: +1.0 per notch up, -1.0 per notch down. true when used.
    virtual bool onWheel(float distance) { return false; }
    /// The plug-in reports a parameter value or an editor tag.
    virtual void setParameter(int32_t index, float value) {}
    virtual void draw(ERect* area) {}
    virtual void doIdleStuff() {}

    AudioEffect* getEffect() const { return effect; }
    CFrame* getFrame() const { return frame; }
    void* getSystemWindow() const { return systemWindow; }
    bool isOpen() const { return systemWindow != nullptr; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
    /// Set by postUpdate on any thread, taken by idle on the user-interface one.
    std::atomic<bool> updateFlag{false};
    ERect rect{0, 0, 0, 0};
    CFrame* frame = nullptr;
};
