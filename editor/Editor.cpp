#include "editor/Editor.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "editor/EditorUtil.h"
#include "editor/controls/ModuleSelector.h"
#include "editor/controls/ParameterControls.h"
#include "plugin/GuardedCall.h"
#include "plugin/VSTPellinBase.h"
#include "skins/SkinLoader.h"

namespace {

Editor::BackendFactory& backendFactory() {
    static Editor::BackendFactory factory;
    return factory;
}

constexpr int32_t kDefaultWidth = 460;
constexpr int32_t kDefaultHeight = 420;

}  // namespace

void Editor::setBackendFactory(BackendFactory factory) { backendFactory() = std::move(factory); }

Editor::Editor(VSTPellinBase* owner) : AEffGUIEditor(owner), plugin(owner) {
    rect = ERect{0, 0, kDefaultHeight, kDefaultWidth};
    if (plugin) {
        plugin->getModuleArea(&moduleX, &moduleY, &moduleWidth, &moduleHeight);
        numPrograms = plugin->getNumPrograms();
        numParams = plugin->getNumParams();
    }
    if (numParams < 0) numParams = 0;
    pendingValues.reset(new std::atomic<float>[static_cast<size_t>(numParams)]);
    pendingFlags.reset(new std::atomic<bool>[static_cast<size_t>(numParams)]);
    for (int32_t i = 0; i < numParams; ++i) {
        pendingValues[i].store(0.0f, std::memory_order_relaxed);
        pendingFlags[i].store(false, std::memory_order_relaxed);
    }
}

Editor::~Editor() {
    // A host that deletes the plug-in with the window still open.
    if (frame) closeBody();
}

// --- Failure containment -------------------------------------------------------

template <class F>
void Editor::guarded(const char* where, F&& body) {
    guardedCall(enabled, where, std::forward<F>(body));
}

// --- Open and close --------------------------------------------------------------

bool Editor::open(void* systemWindow) {
    guarded("Editor::open", [&] { openBody(systemWindow); });
    return true;
}

void Editor::openBody(void* systemWindow) {
    if (!enabled) return;
    if (frame) closeBody();  // a host that opens again without closing
    AEffGUIEditor::open(systemWindow);
    uiThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    pluginFolder = plugin->getPluginFolder();

    {
        SkinResources loaded;
        if (loadSkin(loaded, plugin->getSkinPath())) skin = loaded;
    }
    CBitmap* background = skin.findBitmap("Background");
    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    // A background that did not decode is 0 x 0: size the window as if the
    // skin had none, rather than opening an invisible editor.
    if (background && background->getWidth() > 0 && background->getHeight() > 0) {
        width = background->getWidth();
        height = background->getHeight();
        // The host's rectangle holds 16-bit values.
        rect = ERect{0, 0, static_cast<VstInt16>(std::min<int32_t>(height, 32767)),
                     static_cast<VstInt16>(std::min<int32_t>(width, 32767))};
    }

    const CRect size(0, 0, width, height);
    if (backendFactory())
        frame = new CFrame(size, systemWindow, this, backendFactory()());
    else
        frame = new CFrame(size, systemWindow, this);
    frame->setBackground(background);
    // Keys typed into our own window that no control used: the same
    // shortcuts as the host's key opcode.
    frame->setUnusedKeyHandler([this](const CKeyCode& key) {
        bool used = false;
        guarded("Editor::onKeyDown", [&] { used = programShortcut(key.character, key.modifier); });
        return used ? 1 : -1;
    });

    clearPending();
    buildMainPage();
    buildModulePage();
    setParameterBody(kTagProgramMenu, 0.0f);
    setParameterBody(kTagProgramName, 0.0f);
}

void Editor::close() { guarded("Editor::Close", [&] { closeBody(); }); }

void Editor::closeBody() {
    if (frame) {
        CFrame* old = frame;
        frame = nullptr;
        old->setUnusedKeyHandler(nullptr);  // it refers to this editor
        old->forget();
    }
    releaseRetired();
    moduleKinds.clear();
    moduleControls.clear();
    moduleControlList.clear();
    mainKinds.clear();
    mainControls.clear();
    mainControlList.clear();
    skin.clear();
    clearPending();
    AEffGUIEditor::close();
}

// --- Idle and drawing -----------------------------------------------------------

void Editor::idle() {
    if (!frame) return;
    uiThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (pendingAny.exchange(false, std::memory_order_acq_rel)) {
        guarded("Editor::setParameter", [&] { applyPending(); });
        postUpdate();
    }
    AEffGUIEditor::idle();
    if (frame) frame->idle();
    releaseRetired();
}

void Editor::update() {
    if (frame) frame->update();
}

// --- Keys --------------------------------------------------------------------------

int32_t Editor::onKeyDown(VstKeyCode& keyCode) {
    if (!frame) return -1;
    if (programShortcut(keyCode.character, keyCode.modifier)) return 1;
    // Hosts that keep the keyboard focus forward keys here; a text field
    // being edited takes them.
    int32_t used = -1;
    guarded("Editor::onKeyDown", [&] {
        if (!frame || !frame->getFocusView()) return;
        CKeyCode key;
        key.character = keyCode.character;
        key.virt = keyCode.virt;
        key.modifier = keyCode.modifier;
        used = frame->dispatchKeyDown(key);
    });
    return used;
}

bool Editor::programShortcut(int32_t character, uint8_t modifier) {
    if (modifier != MODIFIER_CONTROL) return false;
    if (character == 'c' || character == 'C') {
        plugin->copyCurrentProgram();
        return true;
    }
    if (character == 'v' || character == 'V') {
        plugin->pasteProgram();
        return true;
    }
    return false;
}

// --- Values from the plug-in ---------------------------------------------------------

bool Editor::onUiThread() const { return std::this_thread::get_id() == uiThread.load(std::memory_order_relaxed); }

void Editor::setParameter(int32_t tag, float value) {
    if (!onUiThread()) {
        // Only atomics are touched here; idle() on the user-interface thread
        // applies the values and redraws.
        deferParameter(tag, value);
        return;
    }
    if (!frame) return;
    guarded("Editor::setParameter", [&] { setParameterBody(tag, value); });
    postUpdate();
}

void Editor::deferParameter(int32_t tag, float value) {
    if (tag == kTagProgramName) {
        pendingProgramName.store(true, std::memory_order_release);
    } else if (tag == kTagProgramMenu) {
        if (value == 0.0f) pendingProgramMenuRefill.store(true, std::memory_order_release);
        pendingProgramMenuSelect.store(true, std::memory_order_release);
    } else if (tag >= 0 && tag < numParams) {
        pendingValues[tag].store(value, std::memory_order_relaxed);
        pendingFlags[tag].store(true, std::memory_order_release);
    }
    // Every other tag only asks for a redraw, which the idle makes.
    pendingAny.store(true, std::memory_order_release);
}

void Editor::clearPending() {
    pendingAny.store(false);
    pendingProgramName.store(false);
    pendingProgramMenuRefill.store(false);
    pendingProgramMenuSelect.store(false);
    for (int32_t i = 0; i < numParams; ++i) pendingFlags[i].store(false);
}

void Editor::applyPending() {
    if (pendingProgramMenuSelect.exchange(false, std::memory_order_acq_rel)) {
        const bool refill = pendingProgramMenuRefill.exchange(false, std::memory_order_acq_rel);
        setParameterBody(kTagProgramMenu, refill ? 0.0f : 1.0f);
    }
    if (pendingProgramName.exchange(false, std::memory_order_acq_rel)) setParameterBody(kTagProgramName, 0.0f);
    for (int32_t i = 0; i < numParams && frame; ++i) {
        if (pendingFlags[i].exchange(false, std::memory_order_acq_rel))
            setParameterBody(i, pendingValues[i].load(std::memory_order_relaxed));
    }
}

std::string Editor::programName() const {
    char name[256] = {};
    plugin->getProgramName(name);
    return name;
}

std::string Editor::displayText(int32_t tag) const {
    char text[256] = {};
    plugin->getParameterDisplay(tag, text);
    return text;
}

void Editor::refillProgramMenu(COptionMenu* menu) {
    menu->removeAllEntry();
    char name[256];
    for (int32_t i = 0; i < numPrograms; ++i) {
        name[0] = 0;
        plugin->getProgramNameIndexed(0, i, name);
        menu->addEntry(editorutil::menuEntryText(name).c_str());
    }
}

void Editor::setParameterBody(int32_t tag, float value) {
    if (!frame) return;
    CControl* control = findControl(tag);
    if (!control) return;
    int32_t kind;
    if (!findKind(tag, kind)) return;

    if (tag == kTagProgramName) {
        if (auto* edit = dynamic_cast<CTextEdit*>(control)) edit->setText(programName().c_str());
        return;
    }
    if (tag == kTagProgramMenu) {
        if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
            if (value == 0.0f) refillProgramMenu(menu);
            menu->setCurrent(plugin->getProgram());
            menu->invalid();
        }
        return;
    }
    switch (kind) {
        case kGuiKnob:
        case kGuiVerticalSlider:
        case kGuiHorizontalSlider:
        case kGuiStepButton:
        case kGuiOnOffButton:
            control->setValue(value);
            break;
        case kGuiParameterMenu:
            if (auto* menu = dynamic_cast<COptionMenu*>(control))
                menu->setCurrent(editorutil::menuIndexForValue(value, menu->getNbEntries()));
            break;
        case kGuiTextEdit:
            if (auto* edit = dynamic_cast<CTextEdit*>(control)) edit->setText(displayText(tag).c_str());
            break;
        case kGuiModuleMenu:
            if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
                menu->setCurrent(editorutil::menuIndexForValue(value, menu->getNbEntries()));
                buildModulePage();
            }
            break;
        default:
            break;
    }
}

// --- Values from the user ------------------------------------------------------------

void Editor::valueChanged(CDrawContext* context, CControl* control) {
    guarded("Editor::valueChanged", [&] { valueChangedBody(context, control); });
}

void Editor::valueChangedBody(CDrawContext* context, CControl* control) {
    if (!control) return;
    if (currentPage != builtPage) {
        builtPage = currentPage;
        buildModulePage();
        return;
    }
    switch (control->getTag()) {
        case kTagPreviousProgram:
        case kTagNextProgram:
            programStepChanged(control);
            break;
        case kTagProgramMenu:
            programMenuChanged(control);
            break;
        case kTagProgramName:
            programNameChanged(control);
            break;
        case kTagFileMenu:
            fileMenuChanged(control);
            break;
        case kTagMidiLearnMenu:
            midiLearnMenuChanged(control);
            break;
        case kTagSkinMenu:
            skinMenuChanged(control);
            break;
        case kTagModulePopup:
            modulePopupChanged(control);
            break;
        default:
            parameterChanged(control);
            break;
    }
}

void Editor::parameterChanged(CControl* control) {
    const int32_t tag = control->getTag();
    int32_t kind;
    if (!findKind(tag, kind)) return;

    float value = 0.0f;
    switch (kind) {
        case kGuiKnob:
        case kGuiVerticalSlider:
        case kGuiHorizontalSlider:
        case kGuiStepButton:
        case kGuiOnOffButton:
            value = control->getValue();
            break;
        case kGuiParameterMenu:
        case kGuiModuleMenu:
            if (auto* menu = dynamic_cast<COptionMenu*>(control))
                value = editorutil::menuValueForIndex(menu->getCurrent(), menu->getNbEntries());
            break;
        case kGuiTextEdit:
            if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
                if (tag == kTagNoAction) return;
                plugin->setParameterFromText(tag, edit->text());
                edit->setText(displayText(tag).c_str());
                value = plugin->getParameter(tag);
            }
            break;
        default:
            break;
    }
    if (tag == kTagNoAction) return;
    plugin->setParameterAutomated(tag, value);
    if (kind != kGuiModuleMenu) control->invalid();
}

void Editor::controlBeginEdit(CControl* control) {
    if (control && plugin && control->getTag() >= 0 && control->getTag() < numParams)
        plugin->beginEdit(control->getTag());
}

void Editor::controlEndEdit(CControl* control) {
    if (control && plugin && control->getTag() >= 0 && control->getTag() < numParams)
        plugin->endEdit(control->getTag());
}

// --- Skins ---------------------------------------------------------------------------

bool Editor::rebuildSkin() {
    SkinResources loaded;
    if (!loadSkin(loaded, plugin->getSkinPath())) return false;
    if (!frame) return true;

    retireControls(mainControlList);
    mainKinds.clear();
    mainControls.clear();
    mainControlList.clear();

    skin = loaded;
    frame->setBackground(skin.findBitmap("Background"));
    buildMainPage();
    buildModulePage();
    frame->setDirty(true);
    return true;
}

// --- Controls ------------------------------------------------------------------------

void Editor::retireControls(const std::vector<CControl*>& controls) {
    // A control may be removed from inside its own event (a menu whose pick
    // rebuilds the page it is on): keep it alive until the event is over.
    for (CControl* control : controls) {
        control->remember();
        if (frame) frame->removeView(control, true);
        retired.push_back(control);
    }
}

void Editor::releaseRetired() {
    std::vector<CControl*> old;
    old.swap(retired);
    for (CControl* control : old) control->forget();
}

CControl* Editor::findMainControl(int32_t tag) const {
    auto it = mainControls.find(tag);
    return it == mainControls.end() ? nullptr : it->second;
}

CControl* Editor::findModuleControl(int32_t tag) const {
    auto it = moduleControls.find(tag);
    return it == moduleControls.end() ? nullptr : it->second;
}

CControl* Editor::findControl(int32_t tag) const {
    if (CControl* c = findModuleControl(tag)) return c;
    return findMainControl(tag);
}

bool Editor::findKind(int32_t tag, int32_t& kind) const {
    auto it = moduleKinds.find(tag);
    if (it != moduleKinds.end()) {
        kind = it->second;
        return true;
    }
    it = mainKinds.find(tag);
    if (it != mainKinds.end()) {
        kind = it->second;
        return true;
    }
    return false;
}

bool Editor::onWheel(float distance) {
    if (!frame) return false;
    bool used = false;
    guarded("Editor::onWheel", [&] {
        if (!frame) return;
        CPoint where;
        frame->getCurrentMouseLocation(where);
        used = frame->dispatchWheel(where, distance, 0);
    });
    return used;
}
