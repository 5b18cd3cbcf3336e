/*
 * Runs the plug-in's editor window: loads a skin, builds the controls on it, and carries values
 * both ways between them and the host object. User actions arrive through valueChanged() and the
 * begin and end edit calls, go to host->performEdit() and are kept in history for undo. Values
 * from the plug-in arrive through setParameter(), which shows them at once on the user-interface
 * thread and otherwise leaves them in atomics for idle() to apply. frame is null while the window
 * is closed, and many methods return early on that test.
 */
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "editor/EditorUtil.h"
#include "editor/controls/Buttons.h"
#include "editor/controls/Labels.h"
#include "editor/controls/ModuleSelector.h"
#include "editor/controls/Notice.h"
#include "editor/controls/ParameterControls.h"
#include "editor/controls/ProgramMenu.h"
#include "editor/controls/ValueReadout.h"
#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "plugin/GuardedCall.h"
#include "plugin/Settings.h"
#include "skins/SkinLoader.h"

namespace {

// The static inside the function is built on first use, so a factory can be set during static
// initialisation of another file. While it is empty, openBody() creates the frame without a
// backend argument.
Editor::BackendFactory& backendFactory() {
    static Editor::BackendFactory factory;
    return factory;
}

constexpr int32_t kDefaultWidth = 460;
constexpr int32_t kDefaultHeight = 420;

/// The system's scale as the last window opened found it: the size hosts
/// are told before the editor opens (1 until a window was open).
std::atomic<double>& lastSystemScale() {
    // One value is shared by the editors of the whole process, so it is atomic and not tied to one
    // editor's thread.
    static std::atomic<double> scale{1.0};
    return scale;
}

}  // namespace

// Takes effect at the next openBody(), which asks the factory for a backend for its new frame. A
// window already open keeps the one it has.
void Editor::setBackendFactory(BackendFactory factory) { backendFactory() = std::move(factory); }

// A null instrument leaves the parameter count at 0. The zoom is applied already here, on the
// default size, so that rect holds a usable size before a window exists.
Editor::Editor(AudioEffect* effect, EditorHost* instrument)
    : AEffGUIEditor(effect), host(instrument), pendingValues(instrument ? instrument->parameterCount() : 0) {
    unzoomedWidth = kDefaultWidth;
    unzoomedHeight = kDefaultHeight;
    if (host) {
        moduleArea = host->moduleArea();
        numPrograms = host->programCount();
    }
    applyZoom();
}

// --- Zoom ------------------------------------------------------------------------------

void Editor::applyZoom() {
    // The scale given by the host wins, then the open frame's, then the one the last window found.
    // zoom::effective() combines it with the user's choice, where 0 means following the system.
    const double scale = hostScale > 0.0 ? hostScale : frame ? frame->systemScale() : lastSystemScale().load();
    zoomPercent = zoom::effective(host ? host->zoomChoice() : 0, scale);
    if (frame) frame->setZoom(zoomPercent / 100.0);
    // This context has no surface to draw on. It is used for its scale alone, so that the window's
    // size goes through the same toSurface() conversion as a scaled drawing context.
    CDrawContext scaled(nullptr, nullptr);
    scaled.setScale(zoomPercent / 100.0);
    const CRect window = scaled.toSurface(CRect(0, 0, unzoomedWidth, unzoomedHeight));
    const int32_t width = window.width(), height = window.height();
    // The host's rectangle holds 16-bit values.
    const ERect zoomed{0, 0, static_cast<VstInt16>(std::min<int32_t>(height, 32767)),
                       static_cast<VstInt16>(std::min<int32_t>(width, 32767))};
    const bool changed = zoomed.right != rect.right || zoomed.bottom != rect.bottom;
    // Stored before the resize is requested, so that a host asking for the rectangle from inside
    // requestResize() gets the new size.
    rect = zoomed;
    if (changed && frame && host) host->requestResize(rect.right, rect.bottom);
    if (frame)
        if (auto* menu = dynamic_cast<COptionMenu*>(findMainControl(kTagSkinMenu))) markZoomEntries(menu);
}

bool Editor::getRect(ERect** rectOut) {
    // The settings may have been read since the editor was made.
    if (!frame) guarded("Editor::getRect", [&] { applyZoom(); });
    return AEffGUIEditor::getRect(rectOut);
}

void Editor::chooseZoom(int32_t percent) {
    // 0 follows the system and passes without being looked up; another percentage must be one of
    // the listed choices or the call does nothing.
    if (!host || (percent != 0 && !zoom::isChoice(percent))) return;
    // The choice has to reach the host object before applyZoom(), which reads it back through
    // zoomChoice().
    host->chooseZoom(percent);
    host->command(EditorCommand::saveSettings);
    applyZoom();
}

void Editor::setHostScale(double scale) {
    // NaN, infinity, zero and negative scales become 0, which applyZoom() takes as no host scale
    // and then falls back to the system's.
    hostScale = std::isfinite(scale) && scale > 0.0 ? scale : 0.0;
    guarded("Editor::setHostScale", [&] { applyZoom(); });
}

// The order of the entries is a contract with markZoomEntries(), which finds them by position. A
// menu with fewer entries than skinCount is first padded with separators. With three skin entries,
// entry 3 is the separator and entry 4 the first percentage, and the entry for following the
// system comes after the last percentage.
void Editor::addZoomEntries(COptionMenu* menu, int32_t skinCount) const {
    // After the skins: the zoom choices, then following the system again.
    while (menu->getNbEntries() < skinCount) menu->addEntry("-");
    menu->addEntry("-");
    for (int32_t percent : zoom::kChoices) menu->addEntry(("Zoom " + std::to_string(percent) + "%").c_str());
    menu->addEntry("Zoom as the system");
    markZoomEntries(menu);
}

void Editor::markZoomEntries(COptionMenu* menu) const {
    const int32_t skinCount = static_cast<int32_t>(host->skins().list.size());
    const int32_t first = firstZoomEntry(skinCount);
    const int32_t choice = host->zoomChoice();
    // The tick goes by the zoom in effect and not by the choice. While the system is followed, the
    // percentage reached is therefore ticked if it is listed, together with the last entry.
    for (int32_t i = 0; i < zoom::kChoiceCount; ++i) menu->checkEntry(first + i, zoom::kChoices[i] == zoomPercent);
    menu->checkEntry(first + zoom::kChoiceCount, choice == 0);
    menu->invalid();
}

Editor::~Editor() {
    // A host that deletes the plug-in with the window still open.
    if (frame) closeBody();
    dialog.reset();  // ends a dialog process that is still running
}

// --- Failure containment -------------------------------------------------------

template <class F>
void Editor::guarded(const char* where, F&& body) {
    // The guarded bodies of an editor share its enabled flag, and openBody() does nothing while
    // that flag is false. The name in where tells the entry points apart.
    guardedCall(enabled, where, std::forward<F>(body));
}

// --- Open and close --------------------------------------------------------------

bool Editor::open(void* systemWindow) {
    // The result is true whatever openBody() did, so the other methods test frame and do not rely
    // on the open having succeeded.
    guarded("Editor::open", [&] { openBody(systemWindow); });
    return true;
}

// The order matters. The skin comes first because it gives the size and the colours, then the
// frame with its handlers, then the program's reference values, then the pages with their marks,
// and the zoom last.
void Editor::openBody(void* systemWindow) {
    if (!enabled) return;
    if (frame) closeBody();  // a host that opens again without closing
    AEffGUIEditor::open(systemWindow);
    // From here on setParameter() treats calls from this thread as direct and defers those from
    // others. idle() stores the thread again, so the mark follows a host that idles on a different
    // thread from the one that opened the window.
    uiThread.store(std::this_thread::get_id(), std::memory_order_relaxed);

    {
        SkinResources loaded;
        // Loaded into a local first, so a failed load leaves skin as it was. After a close that is
        // empty, and the fallback below steps in.
        if (loadSkin(loaded, host->skins().path)) skin = loaded;
    }
    // Read before applyFallbackSkin() clears the skin, because the note further down still has to
    // tell a skin without images from a missing one.
    const bool bitmapsMissing = skin.lacksAllBitmaps();
    skinMissing = skin.empty() || bitmapsMissing;
    if (skinMissing) applyFallbackSkin();
    CBitmap* background = skin.findBitmap("Background");
    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    // A background that did not decode is 0 x 0: size the window as if the
    // skin had none, rather than opening an invisible editor.
    // Without one the window is the default size and the rectangle hosts are
    // given keeps the last background's.
    if (background && background->getWidth() > 0 && background->getHeight() > 0) {
        width = background->getWidth();
        height = background->getHeight();
        // The stored size is capped because the host's rectangle has 16-bit fields; the frame
        // itself is created with the full width and height.
        unzoomedWidth = std::min<int32_t>(width, 32767);
        unzoomedHeight = std::min<int32_t>(height, 32767);
    }

    const CRect size(0, 0, width, height);
    if (backendFactory())
        frame = new CFrame(size, systemWindow, this, backendFactory()());
    else
        frame = new CFrame(size, systemWindow, this);
    lastSystemScale().store(frame->systemScale());
    frame->setSystemScaleHandler([this](double scale) {
        lastSystemScale().store(scale);
        guarded("Editor::systemScaleChanged", [&] { applyZoom(); });
    });
    frame->setBackground(background);
    // Keys typed into our own window that no control used: the same
    // shortcuts as the host's key opcode.
    frame->setUnusedKeyHandler([this](const CKeyCode& key) {
        bool used = false;
        guarded("Editor::onKeyDown", [&] { used = programShortcut(key.character, key.modifier) || editorKey(key); });
        return used ? 1 : -1;
    });
    frame->setPressHandler([this](CView* under, const CPoint& where, int32_t buttons) {
        bool used = false;
        guarded("Editor::onMouseDown", [&] { used = handlePress(under, where, buttons); });
        return used;
    });

    if (skinMissing) frame->setBackgroundColor(skin.findColor("EditorBgColor"));

    // A program loaded while the window was closed still clears the history.
    if (pendingProgramLoaded.load(std::memory_order_acquire) || loadedValues.empty()) programLoaded();
    // Drops what was posted while the window was closed. It must come after the test above, since
    // it lowers the program-loaded flag as well.
    clearPending();
    buildMainPage();
    buildModulePage();
    skinNote.clear();
    if (skinMissing) {
        skinNote = bitmapsMissing ? "Skin without images: none of the bitmaps its text names could be read."
                                  : "No skin found: the skins folder beside the plug-in is missing or empty.";
        auto* label = new TextLabel(CRect(0, 44, width, 60), skinNote.c_str(),
                                    skin.findColor("LabelColor"));
        label->setFont(kNormalFontSmall);
        label->setMouseEnabled(false);
        frame->addView(label);
        skinNoteLabel = label;
    }
    // For this tag 0 is a request and not a setting: it refills the menu with the program names
    // before selecting the current one.
    setParameterBody(kTagProgramMenu, 0.0f);
    setParameterBody(kTagProgramName, 0.0f);
    // -2 stands for marks not drawn yet. refreshLearnMarks() uses -1 for not learning and the
    // armed parameter plus 1 otherwise, so the stored state cannot pass for a current one.
    shownArmed = -2;
    refreshLearnMarks(true);
    refreshUndoEntries();
    refreshProgramMarks();
    // The zoom last: the host is asked for the window's size once, the
    // controls built.
    applyZoom();
}

void Editor::close() { guarded("Editor::Close", [&] { closeBody(); }); }

void Editor::closeBody() {
    // A dialog still open goes with the window: its process is ended and
    // its answer is not wanted any more.
    dialog.reset();
    dialogAction = FileAction::none;
    notice = nullptr;
    readout = nullptr;
    hovered = nullptr;
    readoutFor = nullptr;
    skinNoteLabel = nullptr;
    skinNote.clear();
    valueEntry = nullptr;
    retiredEntries.clear();
    reopenValueEntry = false;
    if (frame) {
        // frame is cleared before the old one is released, so a call that comes back into the
        // editor during the teardown finds the window closed and stops at its frame test.
        CFrame* old = frame;
        frame = nullptr;
        old->setUnusedKeyHandler(nullptr);  // it refers to this editor
        old->setPressHandler(nullptr);
        old->setSystemScaleHandler(nullptr);
        old->forget();
    }
    modulePage.clear();
    mainPage.clear();
    // The skin is cleared after the frame has been released, since the frame's background and
    // controls were made from its bitmaps and colours.
    skin.clear();
    clearPending();
    AEffGUIEditor::close();
}

// --- Idle and drawing -----------------------------------------------------------

void Editor::idle() {
    if (!frame) return;
    uiThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // The flag is lowered before the values are read. A value posted while applyPending() runs
    // raises it again and is picked up at the next idle at the latest; lowering it afterwards
    // could lose that post.
    if (pendingAny.exchange(false, std::memory_order_acq_rel)) {
        guarded("Editor::setParameter", [&] { applyPending(); });
        postUpdate();
    }
    AEffGUIEditor::idle();
    // The base class's idle and the frame's idle may both run code that closes the window, so
    // frame is tested again after each of them.
    if (!frame) return;
    frame->idle();
    if (!frame) return;
    guarded("Editor::idle", [&] {
        if (notice && !frame->isChild(notice)) notice = nullptr;  // dismissed
        pollDialog();
        releaseRetiredEntries();
        refreshLearnMarks(false);
        refreshReadout();
        showTuningName();  // a host-wide tuning source comes, goes or renames its scale
    });
    frame->update();
}

void Editor::update() {
    if (frame) frame->update();
}

// --- Keys --------------------------------------------------------------------------

int32_t Editor::onKeyDown(VstKeyCode& keyCode) {
    // -1 tells the host that the key was not used and 1 that it was. While a dialog is open the
    // editor takes no keys from the host.
    if (!frame || dialog) return -1;
    if (programShortcut(keyCode.character, keyCode.modifier)) return 1;
    // Hosts that keep the keyboard focus forward keys here: a text field
    // being edited takes them, else the control under the mouse (arrows
    // step a knob); what nobody uses goes back to the host.
    int32_t used = -1;
    guarded("Editor::onKeyDown", [&] {
        if (!frame) return;
        CKeyCode key;
        key.character = keyCode.character;
        key.virt = keyCode.virt;
        key.modifier = keyCode.modifier;
        used = frame->dispatchKeyDown(key);
    });
    return used;
}

bool Editor::programShortcut(int32_t character, uint8_t modifier) {
    if (dialog) return false;
    if (character == 'z' || character == 'Z' || character == 'y' || character == 'Y') {
        // The modifiers must match exactly. Ctrl+Y and Ctrl+Shift+Z redo, a plain Ctrl+Z falls
        // through to the undo below, and Ctrl+Shift+Y matches neither and is reported as unused.
        const bool redoKey = character == 'y' || character == 'Y' ? modifier == MODIFIER_CONTROL
                                                                    : modifier == (MODIFIER_CONTROL | MODIFIER_SHIFT);
        if (redoKey) {
            // The result is ignored: the shortcut counts as used even with nothing to redo, so the
            // key is not passed on for another meaning. The undo below does the same.
            redo();
            return true;
        }
        if ((character == 'z' || character == 'Z') && modifier == MODIFIER_CONTROL) {
            undo();
            return true;
        }
        return false;
    }
    if (modifier != MODIFIER_CONTROL) return false;
    if (character == 'c' || character == 'C') {
        host->command(EditorCommand::copyProgram);
        return true;
    }
    if (character == 'v' || character == 'V') {
        host->command(EditorCommand::pasteProgram);
        return true;
    }
    return false;
}

// --- Values from the plug-in ---------------------------------------------------------

bool Editor::onUiThread() const { return std::this_thread::get_id() == uiThread.load(std::memory_order_relaxed); }

void Editor::setParameter(int32_t tag, float value) {
    // A loaded program is deferred even on this thread while the window is closed, so that its
    // flag stays up until openBody() reads it. Other values arriving here on this thread without a
    // window are dropped by the next test.
    if (!onUiThread() || (tag == kTagProgramLoaded && !frame)) {
        // Only atomics are touched here; idle() on the user-interface thread
        // applies the values and redraws.
        deferParameter(tag, value);
        return;
    }
    if (!frame) return;
    guarded("Editor::setParameter", [&] { setParameterBody(tag, value); });
    postUpdate();
}

// May run on another thread than the user interface's, so it only leaves marks and values behind.
// pendingAny is raised last and with release order, so an idle() that takes it also sees the post
// made before it.
void Editor::deferParameter(int32_t tag, float value) {
    if (tag == kTagProgramLoaded) {
        pendingProgramLoaded.store(true, std::memory_order_release);
    } else if (tag == kTagProgramName) {
        pendingProgramName.store(true, std::memory_order_release);
    } else if (tag == kTagProgramMenu) {
        // The refill mark is set before the select mark, because applyPending() looks at it only
        // after taking the select. A 0 followed by a 1 before the next idle still refills, since
        // the later call does not lower the refill mark.
        if (value == 0.0f) pendingProgramMenuRefill.store(true, std::memory_order_release);
        pendingProgramMenuSelect.store(true, std::memory_order_release);
    } else {
        pendingValues.post(tag, value);  // a tag outside the parameters is not kept
    }
    // Every other tag only asks for a redraw, which the idle makes.
    pendingAny.store(true, std::memory_order_release);
}

void Editor::clearPending() {
    pendingAny.store(false);
    pendingProgramName.store(false);
    pendingProgramMenuRefill.store(false);
    pendingProgramMenuSelect.store(false);
    pendingProgramLoaded.store(false);
    // Draining into an empty function throws the posted values away, so that a later idle does not
    // show them.
    pendingValues.drain([](int32_t, float, bool) {});
}

// A loaded program goes first because it resets the history and the reference values. The posted
// parameter values come last, and the edited mark they refresh is then judged against the new
// program.
void Editor::applyPending() {
    if (pendingProgramLoaded.exchange(false, std::memory_order_acq_rel)) programLoaded();
    if (pendingProgramMenuSelect.exchange(false, std::memory_order_acq_rel)) {
        const bool refill = pendingProgramMenuRefill.exchange(false, std::memory_order_acq_rel);
        setParameterBody(kTagProgramMenu, refill ? 0.0f : 1.0f);
    }
    if (pendingProgramName.exchange(false, std::memory_order_acq_rel)) setParameterBody(kTagProgramName, 0.0f);
    pendingValues.drain([this](int32_t index, float value, bool) {
        if (frame) setParameterBody(index, value);
    });
}

std::string Editor::programName() const { return host->programName(host->currentProgram()); }

std::string Editor::displayText(int32_t tag) const { return host->parameterText(tag).value; }

void Editor::refillProgramMenu(COptionMenu* menu) {
    menu->removeAllEntry();
    // The number of digits in the highest program number, and at least 1. With 128 programs it is
    // 3, so program 7 is listed as 007.
    const int32_t digits = static_cast<int32_t>(std::to_string(std::max<int32_t>(1, numPrograms)).size());
    for (int32_t i = 0; i < numPrograms; ++i) {
        const std::string name = host->programName(i);
        // Numbered from 1, as a musician counts them, padded so names align.
        std::string number = std::to_string(i + 1);
        number.insert(0, static_cast<size_t>(std::max<int32_t>(0, digits - int32_t(number.size()))), '0');
        menu->addEntry((number + "  " + editorutil::menuEntryText(name)).c_str());
    }
}

void Editor::setParameterBody(int32_t tag, float value) {
    if (!frame) return;
    if (tag == kTagProgramLoaded) {
        programLoaded();
        return;
    }
    // Any value, shown on this page or not, may make the program edited.
    if (isParameterTag(tag) || tag == kTagProgramMenu) refreshProgramMarks();
    CControl* control = findControl(tag);
    if (!control) return;
    int32_t kind;
    if (!findKind(tag, kind)) return;

    if (tag == kTagProgramName) {
        if (auto* edit = dynamic_cast<CTextEdit*>(control)) edit->setText(programName().c_str());
        showTuningName();  // a program brings its tuning
        return;
    }
    if (tag == kTagProgramMenu) {
        if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
            // 0 rebuilds the names as well; another value only moves the selection to the current
            // program.
            if (value == 0.0f) refillProgramMenu(menu);
            menu->setCurrent(host->currentProgram());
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
            // The text is asked from the host for the parameter's current setting, so the value
            // passed in is not used for this kind of control.
            if (auto* edit = dynamic_cast<CTextEdit*>(control)) edit->setText(displayText(tag).c_str());
            break;
        case kGuiModuleMenu:
            if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
                menu->setCurrent(editorutil::menuIndexForValue(value, menu->getNbEntries()));
                // The module menu decides what the module page shows, so a value set from outside
                // rebuilds that page just as a pick by the user leads to a new one.
                buildModulePage();
            }
            break;
        default:
            break;
    }
}

// --- Values from the user ------------------------------------------------------------

void Editor::valueChanged(CDrawContext* context, CControl* control) {
    if (!frame) {
        guarded("Editor::valueChanged", [&] { valueChangedBody(context, control); });
        return;
    }
    // Controls removed by the action (a page rebuilt from inside the event
    // of one of its controls) are released when it is over.
    CFrame::EventScope scope(*frame);
    guarded("Editor::valueChanged", [&] { valueChangedBody(context, control); });
}

void Editor::valueChangedBody(CDrawContext* context, CControl* control) {
    if (!control) return;
    // The field for typing a value is recognised by its pointer before its tag is looked at, so
    // its text goes to commitValueEntry() and not through the parameter path.
    if (control == valueEntry) {
        commitValueEntry(valueEntry);
        return;
    }
    if (auto* tab = dynamic_cast<PageTab*>(control)) {
        showMainPage(tab->getPage());
        return;
    }
    // If the page has changed since the module page was built, this event only brings the page up
    // to date; the control's value is not sent.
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

// Turns the control's state into a parameter value according to its kind and sends it to the host.
// Edits that are not part of a gesture are recorded here; those inside one are left to
// controlEndEdit().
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
                // The host interprets the typed text. The field is then rewritten from the host's
                // setting, so it shows what the parameter became and not the raw text, and the
                // value passed on is the host's as well.
                host->enterParameterText(tag, edit->text());
                edit->setText(displayText(tag).c_str());
                value = host->parameterValue(tag);
            }
            break;
        default:
            break;
    }
    if (tag == kTagNoAction) return;
    // An edit outside a gesture (a menu pick, an arrow key) is a step of its own.
    const bool single = isParameterTag(tag) && !history.inGesture(tag);
    const float before = single ? host->parameterValue(tag) : 0.0f;
    host->performEdit(tag, value);
    if (single) {
        // The new value is read back from the host and not taken from the control, so the step
        // holds what the host actually stored.
        history.record(tag, before, host->parameterValue(tag));
        refreshUndoEntries();
    }
    if (kind != kGuiModuleMenu) control->invalid();
    // The readout follows the drag at once (the idle would a moment later).
    if (readout && readout->getControl() == control && control == readoutFor)
        readout->setText(readoutText(tag, readoutController));
}

// The value is noted before the edit starts. Until controlEndEdit() closes the gesture,
// parameterChanged() records nothing for this tag, so a whole drag becomes one undo step however
// many values it passes through.
void Editor::controlBeginEdit(CControl* control) {
    if (!control || !host || control == valueEntry) return;
    const int32_t tag = control->getTag();
    if (isParameterTag(tag)) history.beginGesture(tag, host->parameterValue(tag));
    host->startEdit(tag);
}

void Editor::controlEndEdit(CControl* control) {
    if (!control || !host) return;
    // Leaving the typed-value field only retires it. The release is left to
    // releaseRetiredEntries() in idle(), so the field does not go away inside its own callback.
    if (control == valueEntry) {
        retireValueEntry();
        return;
    }
    const int32_t tag = control->getTag();
    host->finishEdit(tag);
    if (isParameterTag(tag)) {
        history.endGesture(tag, host->parameterValue(tag));
        refreshUndoEntries();
    }
}

// --- Undo ------------------------------------------------------------------------------

bool Editor::isParameterTag(int32_t tag) const { return host && tag >= 0 && tag < host->parameterCount(); }

bool Editor::undo() {
    UndoStep step;
    if (!history.undo(step)) return false;
    applyHistoryValue(step.tag, step.before);
    return true;
}

bool Editor::redo() {
    UndoStep step;
    if (!history.redo(step)) return false;
    applyHistoryValue(step.tag, step.after);
    return true;
}

// Sends the value as a complete start, perform and finish sequence, as a host expects of an edit.
// It calls the host directly and bypasses parameterChanged(), so undoing does not record a new
// step.
void Editor::applyHistoryValue(int32_t tag, float value) {
    host->startEdit(tag);
    host->performEdit(tag, value);
    host->finishEdit(tag);
    if (frame) {
        // Shows what the host holds after the edit, which need not be exactly the value in the
        // step.
        setParameterBody(tag, host->parameterValue(tag));
        if (CControl* control = findControl(tag)) control->invalid();
    }
    refreshUndoEntries();
}

// Makes the current values the reference for isProgramEdited(). The history is dropped because its
// steps would write the previous program's values into the new one. openBody() calls this before
// the pages exist; the two refresh calls then find no control and change nothing.
void Editor::programLoaded() {
    history.clear();
    refreshUndoEntries();
    loadedValues.clear();
    for (int32_t i = 0; i < host->parameterCount(); ++i) loadedValues.push_back(host->parameterValue(i));
    refreshProgramMarks();
}

bool Editor::isProgramEdited() const {
    // A value set back (by undo, or by hand) may come back a rounding away
    // from where the load left it.
    constexpr float kUnchanged = 1e-6f;
    const int32_t count = host->parameterCount();
    // Without a reference, or with one of a different length, the program counts as unedited.
    if (loadedValues.size() != static_cast<size_t>(count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (std::fabs(host->parameterValue(i) - loadedValues[static_cast<size_t>(i)]) > kUnchanged) return true;
    return false;
}

void Editor::refreshProgramMarks() {
    if (!frame) return;
    if (auto* field = dynamic_cast<ProgramNameField*>(findMainControl(kTagProgramName)))
        field->setMarks(isProgramEdited(), host->currentProgram(), numPrograms);
}

void Editor::refreshUndoEntries() {
    auto* menu = dynamic_cast<COptionMenu*>(findMainControl(kTagFileMenu));
    // Both entries must exist before either is replaced. With fileUndoEntry at 7 and 8 entries in
    // the menu, the redo entry would be number 8, which is missing, so nothing is touched.
    if (!menu || fileUndoEntry < 0 || fileUndoEntry + 1 >= menu->getNbEntries()) return;
    auto named = [this](const char* verb, const UndoStep* step) {
        std::string text = verb;
        if (step)
            if (const Parameter* p = host->parameterRecord(step->tag))
                text += " " + (p->info() ? std::string(p->info()->longName) : p->name());
        return editorutil::menuEntryText(text);
    };
    const std::string undoText = named("Undo", history.nextUndo());
    const std::string redoText = named("Redo", history.nextRedo());
    // Replacing an entry is a removal and an insertion at the same position, which can disturb the
    // selection. The other entries keep their places, so the old index is still right when it is
    // put back at the end.
    const int32_t current = menu->getCurrent();
    if (menu->getEntry(fileUndoEntry) != undoText) {
        menu->removeEntry(fileUndoEntry);
        menu->addEntry(undoText.c_str(), fileUndoEntry);
    }
    if (menu->getEntry(fileUndoEntry + 1) != redoText) {
        menu->removeEntry(fileUndoEntry + 1);
        menu->addEntry(redoText.c_str(), fileUndoEntry + 1);
    }
    menu->setCurrent(current);
}

// --- Skins ---------------------------------------------------------------------------

bool Editor::rebuildSkin() {
    // The new skin is loaded completely before anything is taken down, so a failed load returns
    // false with the old one still on screen. With the window closed the load only tells whether
    // the skin can be read, and openBody() loads it again.
    SkinResources loaded;
    if (!loadSkin(loaded, host->skins().path)) return false;
    if (!frame) return true;

    if (readout) readout->hide();
    hovered = nullptr;
    // The main page's controls are removed while the skin they were built from is still in place;
    // the assignment below replaces it.
    removeControls(mainPage);

    skin = loaded;
    skinMissing = false;
    if (skinNoteLabel) frame->removeView(skinNoteLabel, true);
    skinNoteLabel = nullptr;
    skinNote.clear();
    frame->setBackgroundColor(kBlackCColor);
    frame->setBackground(skin.findBitmap("Background"));
    buildMainPage();
    buildModulePage();
    raiseOverlays();
    shownArmed = -2;
    refreshLearnMarks(true);
    frame->setDirty(true);
    return true;
}

void Editor::raiseOverlays() {
    // The readout and an open notice stay on top of new controls.
    if (readout) {
        // The extra reference keeps the view alive through removeView(), which gives up the
        // frame's own. Adding the view again hands that reference to the frame and puts it above
        // the new controls. The notice follows second, so it ends up above the readout.
        readout->remember();
        frame->removeView(readout, true);
        frame->addView(readout);
    }
    if (notice) {
        notice->remember();
        frame->removeView(notice, true);
        frame->addView(notice);
        frame->setModalView(notice);
    }
}

void Editor::showMainPage(int32_t page) {
    // Stored ahead of the frame test, so a page chosen while the window is closed is remembered.
    mainPageNumber = page;
    if (!frame) return;
    if (readout) readout->hide();
    hovered = nullptr;
    removeControls(mainPage);
    buildMainPage();
    raiseOverlays();
    // The header's program controls are filled as when the window opens.
    setParameterBody(kTagProgramMenu, 0.0f);
    setParameterBody(kTagProgramName, 0.0f);
    shownArmed = -2;
    refreshLearnMarks(true);
    frame->setDirty(true);
}

// --- Controls ------------------------------------------------------------------------

void Editor::removeControls(EditorPage& page) {
    // Inside an event (a menu whose pick rebuilds the page it is on) the
    // frame keeps the removed controls alive until the event is over.
    for (const EditorPageEntry& e : page.entries()) {
        // The editor's own pointers to a control are cleared before it is removed. Otherwise
        // refreshReadout() could take a new control at the same address for the old one, or keep
        // showing a value for one that is gone.
        if (e.control == hovered) hovered = nullptr;
        if (e.control == readoutFor) readoutFor = nullptr;
        if (readout && readout->getControl() == e.control) readout->hide();
        if (frame) frame->removeView(e.control, true);
    }
    page.clear();
}

CControl* Editor::findMainControl(int32_t tag) const {
    const EditorPageEntry* e = mainPage.find(tag);
    return e ? e->control : nullptr;
}

CControl* Editor::findModuleControl(int32_t tag) const {
    const EditorPageEntry* e = modulePage.find(tag);
    return e ? e->control : nullptr;
}

// The module page is searched first, so a tag present on both pages means the module's control.
// findKind() searches in the same order, so the kind it reports belongs to the control returned
// here.
CControl* Editor::findControl(int32_t tag) const {
    if (CControl* c = findModuleControl(tag)) return c;
    return findMainControl(tag);
}

bool Editor::findKind(int32_t tag, int32_t& kind) const {
    const EditorPageEntry* e = modulePage.find(tag);
    if (!e) e = mainPage.find(tag);
    if (!e) return false;
    kind = e->kind;
    return true;
}

bool Editor::onWheel(float distance) {
    if (!frame || dialog) return false;
    bool used = false;
    guarded("Editor::onWheel", [&] {
        if (!frame) return;
        CPoint where;
        // The host's wheel call brings a distance but no position, so the event is sent to
        // wherever the mouse is now.
        frame->getCurrentMouseLocation(where);
        used = frame->dispatchWheel(where, distance, 0);
    });
    return used;
}

// --- What the editor shows of its state ------------------------------------------------

namespace {

/// Controls whose value follows a drag in the readout.
bool showsValue(int32_t kind) {
    return kind == kGuiKnob || kind == kGuiVerticalSlider || kind == kGuiHorizontalSlider;
}

/// Controls whose parameter a resting mouse names (with its value).
bool showsOnHover(int32_t kind) {
    return showsValue(kind) || kind == kGuiParameterMenu || kind == kGuiOnOffButton;
}

/// The armed mark's colour: the skin's highlight, else its text-field ink.
CColor highlightColour(const SkinResources& skin) {
    if (skin.hasColor("HighlightColor")) return skin.findColor("HighlightColor");
    if (skin.hasColor("TextEditFontColor")) return skin.findColor("TextEditFontColor");
    return CColor{255, 190, 60, 255};
}

}  // namespace

void Editor::applyFallbackSkin() {
    // Legible without any bitmap: a dark window, light text, outlined menus
    // and fields.
    const CColor ink{224, 224, 220, 255}, paper{44, 46, 50, 255}, edge{150, 152, 158, 255};
    // Whatever could be read of the skin is dropped first, so that its colours do not mix with the
    // ones set here.
    skin.clear();
    skin.fallbackColor = ink;
    skin.insertColor("EditorBgColor", CColor{30, 32, 35, 255});
    skin.insertColor("LabelColor", ink);
    // Makes nine names, such as MenuFontColor and ProgNameBgColor. The value readout and the
    // notice box take their colours from the three Menu names, so those matter beyond the menus.
    for (const char* group : {"Menu", "TextEdit", "ProgName"}) {
        const std::string g(group);
        skin.insertColor(g + "FontColor", ink);
        skin.insertColor(g + "BgColor", paper);
        skin.insertColor(g + "FrameColor", edge);
    }
    skin.insertColor("ButtonFontColor", ink);
    skin.insertColor("HighlightColor", CColor{255, 190, 60, 255});
}

void Editor::showLearnMode() {
    if (auto* menu = dynamic_cast<COptionMenu*>(findMainControl(kTagMidiLearnMenu))) {
        // Entry 1 of the menu stands for learning and entry 0 for not learning. The menu is
        // redrawn only if its selection differs, since the mode can also change without a pick
        // from it.
        const int32_t entry = host->learnState().learning ? 1 : 0;
        if (menu->getNbEntries() > entry && menu->getCurrent() != entry) {
            menu->setCurrent(entry);
            menu->invalid();
        }
    }
}

void Editor::refreshLearnMarks(bool force) {
    if (!frame) return;
    const LearnState learn = host->learnState();
    const bool learning = learn.learning;
    const int32_t armed = learn.armed;
    // -1 while not learning, else the armed parameter + 1 (0: none armed).
    const int32_t state = learning ? armed + 1 : -1;
    // idle() calls this without force, and it ends here unless the state has moved; learning with
    // parameter 4 armed is state 5. Callers that have just rebuilt controls use force, because the
    // new controls do not carry the mark yet.
    if (!force && state == shownArmed) return;
    shownArmed = state;
    readoutFor = nullptr;  // a binding may have come with the change
    const CColor colour = highlightColour(skin);
    // The learners on both pages are all told, the unarmed ones with false, so the mark also
    // leaves the control that had it before.
    for (const EditorPage* page : {&mainPage, &modulePage})
        for (const EditorPageEntry& e : page->entries())
            if (auto* learner = dynamic_cast<MidiLearnControl*>(e.control))
                learner->setArmed(learner->isLearning() && armed >= 0 && e.tag == armed, colour);
    showLearnMode();
}

std::string Editor::readoutText(int32_t tag) const { return readoutText(tag, host->learnedController(tag)); }

// The host's ready-made readout text is preferred to value and unit. Without one, value 0.50, unit
// s, long name Release and controller 7 give "Release: 0.50 s  CC 7" when named is set. A negative
// controller means none is bound.
std::string Editor::readoutText(int32_t tag, int32_t controller, bool named) const {
    const ParameterText shown = host->parameterText(tag);
    std::string text = shown.readout;
    if (text.empty()) {
        text = shown.value;
        if (!shown.unit.empty()) text += " " + shown.unit;
    }
    if (named && !shown.longName.empty()) text = shown.longName + ": " + text;
    if (controller >= 0) text += "  CC " + std::to_string(controller);
    return text;
}

void Editor::refreshReadout() {
    if (!frame) return;
    CPoint where;
    frame->getCurrentMouseLocation(where);
    CView* pressed = frame->getMouseView();
    // The mouse on the readout itself keeps it (a double click there types
    // the value).
    if (!pressed && overReadout(where)) return;
    // A pressed view keeps the readout even when the mouse has left it during the drag, so it goes
    // before whatever lies under the mouse.
    CView* under = pressed ? pressed : frame->getViewAt(where);
    auto* control = dynamic_cast<CControl*>(under);
    int32_t kind = -1;
    const EditorPageEntry* entry = nullptr;
    if (control) {
        // A tag may be on both pages, so an entry counts only if it holds this very control. A
        // control that is on neither page keeps kind at -1.
        entry = modulePage.find(control->getTag());
        if (!entry || entry->control != control) entry = mainPage.find(control->getTag());
        if (entry && entry->control == control) kind = entry->kind;
    }
    const bool dragging = control && pressed == control;
    if (!control || !(dragging ? showsValue(kind) : showsOnHover(kind)) || control->getTag() < 0 ||
        control->getTag() >= host->parameterCount() || dialog || notice || valueEntry) {
        // Forgetting the control makes the hover delay start afresh when the mouse comes back to
        // it.
        hovered = nullptr;
        if (readout) readout->hide();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The clock restarts only when the control changes, so moving the mouse about on one control
    // does not put the readout off.
    if (control != hovered) {
        hovered = control;
        hoverSince = now;
    }
    const bool rested = now - hoverSince >= std::chrono::milliseconds(kHoverDelayMs);
    if (!dragging && !rested) {
        // During the delay a readout belonging to another control is hidden, but one already
        // showing this control stays, as after a short drag has ended.
        if (readout && readout->getControl() != control) readout->hide();
        return;
    }
    if (!readout) {
        // Made when first needed, on top of every control.
        readout = new ValueReadout();
        frame->addView(readout);
    }
    // Set at each showing because the readout outlives a change of skin: rebuildSkin() replaces
    // the colours and only raises the existing view.
    readout->setColours(skin.findColor("MenuFontColor"), skin.findColor("MenuBgColor"),
                        skin.findColor("MenuFrameColor"));
    // The bound controller is looked up once per control shown, not on
    // every idle: the bindings are shared with the audio thread.
    if (readoutFor != control) {
        readoutFor = control;
        readoutController = host->learnedController(control->getTag());
    }
    const CRect area(0, 0, frame->getWidth(), frame->getHeight());
    // Resting on a control names it; a drag shows the value alone.
    readout->showFor(control, readoutText(control->getTag(), readoutController, !dragging), area);
}

void Editor::showNotice(const std::string& text) {
    if (!frame) return;
    // One notice is shown at a time. A dismissed one leaves its pointer behind until the next
    // idle(), so the frame is asked whether it still holds the view before the pointer is used.
    if (notice && frame->isChild(notice)) static_cast<NoticeBox*>(notice)->dismiss();
    // The box covers the whole frame and is made modal, so the controls beneath it get no mouse
    // events while it is open.
    auto* box = new NoticeBox(CRect(0, 0, frame->getWidth(), frame->getHeight()), text,
                              skin.findColor("MenuFontColor"), skin.findColor("MenuBgColor"),
                              skin.findColor("MenuFrameColor"));
    frame->addView(box);
    frame->setModalView(box);
    notice = box;
}

void Editor::applyParameterSteps(CControl* control, int32_t tag) const {
    const Parameter* p = host->parameterRecord(tag);
    // A tag without a parameter record leaves the control's default and steps as they are.
    if (!p) return;
    control->setDefaultValue(p->defaultValue());
    // The step count is the number of intervals and not of values: a range from 1 to 16 gives 15
    // steps. An empty range is left out, since it would give a count of 0, and rounding keeps a
    // float difference just under a whole number from losing a step.
    if (p->isInteger() && p->maxValue() > p->minValue())
        control->setStepCount(static_cast<int32_t>(std::lround(p->maxValue() - p->minValue())));
}
