// The editor's menu and program-control actions, reached from valueChanged.
#include <string>

#include "editor/Editor.h"
#include "editor/controls/ModuleSelector.h"
#include "plugin/VSTPellinBase.h"

void Editor::programStepChanged(CControl* control) {
    if (control->getValue() == 0.0f) return;  // the release
    if (control->getTag() == kTagPreviousProgram) plugin->previousProgram();
    else plugin->nextProgram();
    if (auto* menu = dynamic_cast<COptionMenu*>(findMainControl(kTagProgramMenu))) {
        menu->setCurrent(plugin->getProgram());
        menu->invalid();
    }
    control->invalid();
}

void Editor::programMenuChanged(CControl* control) {
    if (auto* menu = dynamic_cast<COptionMenu*>(control)) plugin->selectProgram(menu->getCurrent());
    control->invalid();
}

void Editor::programNameChanged(CControl* control) {
    if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
        std::string name = edit->text();
        plugin->setProgramName(&name[0]);
    }
    control->invalid();
}

void Editor::fileMenuChanged(CControl* control) {}

void Editor::midiLearnMenuChanged(CControl* control) { control->invalid(); }

void Editor::skinMenuChanged(CControl* control) {}

void Editor::modulePopupChanged(CControl* control) {}
