#pragma once
#include <cstdint>

#include "vst/AEffGUIEditor.h"

class AudioEffectX;

/// The plug-in's editor window.
class Editor : public AEffGUIEditor {
public:
    /// Registers itself as the plug-in's editor.
    explicit Editor(AudioEffectX* effect);
    ~Editor() override;

    bool open(void* ptr) override;
    void close() override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;
    /// The plug-in reports a parameter value or an editor tag.
    void setParameter(int32_t index, float value) override;
};
