#include "editor/Editor.h"

#include "vst/AudioEffectX.h"

Editor::Editor(AudioEffectX* effect) : AEffGUIEditor(effect) { rect = ERect{0, 0, 420, 460}; }

Editor::~Editor() = default;

bool Editor::open(void* ptr) { return AEffGUIEditor::open(ptr); }
void Editor::close() { AEffGUIEditor::close(); }
int32_t Editor::onKeyDown(VstKeyCode&) { return -1; }
bool Editor::onWheel(float) { return false; }
void Editor::setParameter(int32_t, float) {}
