#pragma once
// The plug-in's editor: builds its controls at run time from the engine's GUI
// description and the current skin, forwards user actions to the instrument
// (an EditorHost) and follows the parameter changes it reports back.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/EditorPage.h"
#include "editor/UndoHistory.h"
#include "engine/GuiDescription.h"
#include "engine/ParameterHandoff.h"
#include "gui/vstgui.h"
#include "platform/FileDialog.h"
#include "plugin/EditorHost.h"
#include "skins/SkinResources.h"
#include "vst/AEffGUIEditor.h"

class ValueReadout;

class Editor : public AEffGUIEditor, public CControlListener {
public:
    /// Registers itself as `effect`'s editor and reads the module area and
    /// the number of programs from `instrument`, which it edits.
    Editor(AudioEffect* effect, EditorHost* instrument);
    ~Editor() override;

    // --- VST editor protocol -------------------------------------------------
    /// The zoomed size; before the window opens it follows the user's zoom
    /// as the settings hold it now.
    bool getRect(ERect** rectOut) override;
    bool open(void* systemWindow) override;
    void close() override;
    void idle() override;
    /// Control+C copies, Control+V pastes the current program.
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    /// The plug-in reports a parameter value (index) or an editor tag. On a
    /// thread other than the user-interface thread only values are stored;
    /// the controls follow them in the next idle.
    void setParameter(int32_t tag, float value) override;
    /// Redraws what changed.
    void update() override;
    /// A wheel notch from the host goes to the control under the mouse.
    bool onWheel(float distance) override;

    // --- Control listener ------------------------------------------------------
    void valueChanged(CDrawContext* context, CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    // --- Pages and skins -------------------------------------------------------
    /// Reloads the plug-in's current skin and rebuilds both pages with it;
    /// false (and nothing changed) when the skin cannot be read.
    bool rebuildSkin();
    void buildMainPage();
    void buildModulePage();
    /// Shows `page` (kGuiMainPage, kGuiMorePage) as the main page; a page the
    /// plug-in does not have shows the main page.
    void showMainPage(int32_t page);
    /// The control for one element, or none (kinds the page does not take,
    /// missing bitmaps).
    CControl* buildElement(const GuiElement& element, bool onModulePage);

    // --- Menu actions (EditorMenus.cpp) -------------------------------------------
    void programStepChanged(CControl* control);   ///< tags 10001, 10002
    void programMenuChanged(CControl* control);   ///< tag 10003
    void programNameChanged(CControl* control);   ///< tag 10000
    void fileMenuChanged(CControl* control);      ///< tag 10004
    /// The File menu's last entry names the current program's tuning.
    void showTuningName();
    void midiLearnMenuChanged(CControl* control); ///< tag 10005
    void skinMenuChanged(CControl* control);      ///< tag 10006
    void modulePopupChanged(CControl* control);   ///< tag 10007

    // --- Zoom --------------------------------------------------------------------
    // The editor is laid out in frame pixels (its size at 100%); the frame
    // scales drawing and maps input, so the controls never see the zoom. The
    // rectangle hosts are given (getRect, effEditGetRect, the CLAP size) is
    // the zoomed one.
    /// The zoom shown, in percent.
    int32_t getZoom() const { return zoomPercent; }
    /// The user's pick (percent, one of zoom::kChoices; 0 follows the
    /// system's or host's scale again): kept per user and applied at once,
    /// the host asked for the new size.
    void chooseZoom(int32_t percent);
    /// The host's scale for the editor's window (CLAP's set_scale, a VST3
    /// content scale factor, an LV2 scale factor); followed unless the user
    /// picked a zoom. Not a number or not above zero: the host gives none.
    void setHostScale(double scale);
    /// The editor's size at 100% as hosts are told it (the last background's).
    int32_t getUnzoomedWidth() const { return unzoomedWidth; }
    int32_t getUnzoomedHeight() const { return unzoomedHeight; }
    /// The skin menu's zoom entries: a separator, the choices, then the
    /// entry that follows the system again (the first is this index).
    static int32_t firstZoomEntry(int32_t skinCount) { return skinCount + 1; }

    // --- State, for the menus and for tests ------------------------------------
    EditorHost* getHost() const { return host; }
    bool isEnabled() const { return enabled; }
    const ERect& getEditorRect() const { return rect; }
    const SkinResources& getSkin() const { return skin; }
    int32_t getCurrentPage() const { return currentPage; }
    int32_t getBuiltPage() const { return builtPage; }
    /// The page the main page shows (kGuiMainPage unless a tab chose another).
    int32_t getMainPageNumber() const { return mainPageNumber; }
    /// The first main-page / module-page control with `tag`, or none.
    CControl* findMainControl(int32_t tag) const;
    CControl* findModuleControl(int32_t tag) const;
    /// The control answering `tag` (module page first), or none.
    CControl* findControl(int32_t tag) const;
    std::vector<CControl*> getMainControls() const { return mainPage.controls(); }
    std::vector<CControl*> getModuleControls() const { return modulePage.controls(); }
    int32_t getModuleX() const { return moduleArea.x; }
    int32_t getModuleY() const { return moduleArea.y; }

    /// Frames get their window backend from here (the platform's by default);
    /// tests install a headless one.
    using BackendFactory = std::function<std::unique_ptr<FrameBackend>()>;
    static void setBackendFactory(BackendFactory factory);

    static constexpr int32_t kKnobFrames = 99;
    /// How long the mouse rests on a knob or slider before its value shows.
    static constexpr int32_t kHoverDelayMs = 400;

    // --- Undo ------------------------------------------------------------------------
    /// Takes back the last edit made in the editor (Control+Z, File menu);
    /// false when there is none. The host is told as of a user's edit.
    bool undo();
    /// Makes the last undone edit again (Control+Shift+Z, Control+Y).
    bool redo();
    const UndoHistory& getHistory() const { return history; }

    // --- Control menus and typed values (EditorControlMenu.cpp) -------------------
    /// Opens the field for typing parameter `tag`'s value (with its shown
    /// value, or `text`) beside its control; false when it cannot open.
    bool openValueEntry(int32_t tag);
    bool openValueEntry(int32_t tag, const std::string& text);
    /// The open value field, or none.
    CTextEdit* getValueEntry() const { return valueEntry; }
    /// An edit made in the editor in one go (a reset): told to the host as
    /// a gesture and kept as one undo step.
    void editParameter(int32_t tag, float value);

    // --- File dialogs ------------------------------------------------------------
    /// What the chosen file of the open dialog is for.
    enum class FileAction {
        none,
        loadProgram,
        loadBank,
        saveProgram,
        saveBank,
        exportMidiLearn,
        importMidiLearn,
        loadScale,
        loadKeyboardMap,
    };
    /// Shows a dialog for `action` without waiting for it: while it is open
    /// the editor draws and follows the host but takes no edits; idle() hands
    /// the chosen file to the action. A dialog already open keeps the editor.
    void startFileDialog(FileAction action, const platform::FileDialogRequest& request);
    bool isDialogOpen() const { return dialog != nullptr; }
    /// A short message over the editor, dismissed by a click or a key.
    void showNotice(const std::string& text);
    CView* getNotice() const { return notice; }
    /// The note shown when no skin could be loaded ("" while a skin is shown).
    const std::string& getSkinNote() const { return skinNote; }

    /// Whether the current program was edited since it was loaded (its "*").
    bool isProgramEdited() const;

    /// The value readout (knob and slider values while dragged or hovered).
    const ValueReadout* getReadout() const { return readout; }
    /// The readout's text for parameter `tag`: its value as a musician reads
    /// it ("1.54 kHz"), after its full name when `named` (a resting mouse),
    /// and the controller bound to it.
    std::string readoutText(int32_t tag) const;
    std::string readoutText(int32_t tag, int32_t controller, bool named = false) const;

private:
    void openBody(void* systemWindow);
    void closeBody();
    void setParameterBody(int32_t tag, float value);
    void valueChangedBody(CDrawContext* context, CControl* control);
    void parameterChanged(CControl* control);
    void refillProgramMenu(COptionMenu* menu);
    void deferParameter(int32_t tag, float value);
    void applyPending();
    void clearPending();
    bool onUiThread() const;
    /// Ctrl+C / Ctrl+V copy and paste the current program; true when the
    /// key was one of them.
    bool programShortcut(int32_t character, uint8_t modifier);
    /// A tag that stands for a parameter (every other tag is a control's own).
    bool isParameterTag(int32_t tag) const;
    /// Sets a parameter to a value of the history, as a user's edit.
    void applyHistoryValue(int32_t tag, float value);
    /// The File menu's undo and redo entries name what they would change.
    void refreshUndoEntries();
    /// A program was loaded: the history starts again, and the program
    /// counts as unedited.
    void programLoaded();
    /// The name field's "*" (edited since loaded) and place ("03/64").
    void refreshProgramMarks();

    enum class ControlAction { learn, cancelLearn, forget, reset, enter };
    /// The page entry of a parameter control, or none.
    const EditorPageEntry* parameterEntryOf(const CView* view) const;
    /// A press before any view sees it: a right click on a parameter control
    /// opens its menu (true then).
    bool handlePress(CView* under, const CPoint& where, int32_t buttons);
    /// Whether `where` is on the readout while it shows a control's value.
    bool overReadout(const CPoint& where) const;
    std::vector<std::string> controlMenuEntries(int32_t tag, std::vector<ControlAction>& actions);
    void openControlMenu(CControl* control, const CPoint& where);
    /// Escape ends a control's learning; Enter over a knob or slider opens its
    /// value field. True when the key was used.
    bool editorKey(const CKeyCode& key);
    bool cancelLearning();
    std::string valueEntryText(int32_t tag) const;
    void commitValueEntry(CTextEdit* field);
    void retireValueEntry();
    void releaseRetiredEntries();
    bool findKind(int32_t tag, int32_t& kind) const;
    void registerControl(CControl* control, const GuiElement& element, bool onModulePage);
    /// Removes the controls from the frame; they are released after the
    /// event that is running (see releaseRetired).
    void removeControls(EditorPage& page);
    /// Puts the readout and an open notice back on top of the controls.
    void raiseOverlays();
    void applyMenuColours(CParamDisplay* display) const;
    /// Sets the zoom the user's choice, the host's or the system's scale
    /// give; the rectangle follows and, when it changed while the window is
    /// open, the host is asked for it.
    void applyZoom();
    void addZoomEntries(COptionMenu* menu, int32_t skinCount) const;
    void markZoomEntries(COptionMenu* menu) const;
    /// The MIDI-learn menu's entry for the plug-in's learn mode.
    void showLearnMode();
    /// Marks the armed control (and clears the others) when the learn mode or
    /// the armed parameter changed since the last call.
    void refreshLearnMarks(bool force);
    /// Shows, moves or hides the value readout for the control being dragged
    /// or hovered.
    void refreshReadout();
    void finishFileAction(FileAction action, const platform::FileDialogResult& result);
    void pollDialog();
    void endDialog();
    /// Colours for a window without a skin, and the note that says so.
    void applyFallbackSkin();
    /// A control's parameter: its default value and its step for the wheel
    /// and the arrow keys.
    void applyParameterSteps(CControl* control, int32_t tag) const;
    void setMenuFromParameter(COptionMenu* menu, int32_t tag);
    std::string programName() const;
    std::string displayText(int32_t tag) const;
    /// Runs `body` with fault translation; a failure disables the editor and
    /// is reported with `where` as its context.
    template <class F>
    void guarded(const char* where, F&& body);

    EditorHost* host;
    int32_t numPrograms = 0;
    int32_t zoomPercent = 100;
    double hostScale = 0.0;  ///< 0: the host gives none
    int32_t unzoomedWidth = 0;
    int32_t unzoomedHeight = 0;
    ModuleArea moduleArea;
    SkinResources skin;
    bool enabled = true;
    int32_t currentPage = 1;
    int32_t builtPage = 1;
    int32_t mainPageNumber = 0;  ///< kept while the editor closes and opens
    EditorPage modulePage;
    EditorPage mainPage;
    bool skinMissing = false;  ///< no skin could be loaded: fallback colours
    std::string skinNote;
    CView* skinNoteLabel = nullptr;  ///< the frame owns it

    std::unique_ptr<platform::FileDialogSession> dialog;
    FileAction dialogAction = FileAction::none;
    CView* notice = nullptr;       ///< the open notice (the frame owns it)
    ValueReadout* readout = nullptr;  ///< the frame owns it
    CControl* hovered = nullptr;
    std::chrono::steady_clock::time_point hoverSince;
    int32_t shownArmed = -2;  ///< learn state the marks show (see refreshLearnMarks; -2 unknown)
    CControl* readoutFor = nullptr;  ///< the control whose bound controller is known
    int32_t readoutController = -1;

    // Hand-over from threads other than the user-interface thread: values and
    // requests are stored here without locks and carried out in idle().
    std::atomic<std::thread::id> uiThread{};
    ParameterHandoff pendingValues;
    std::atomic<bool> pendingAny{false};
    std::atomic<bool> pendingProgramName{false};
    std::atomic<bool> pendingProgramMenuRefill{false};
    std::atomic<bool> pendingProgramMenuSelect{false};
    std::atomic<bool> pendingProgramLoaded{false};

    UndoHistory history;
    std::vector<float> loadedValues;  ///< the values as the current program was loaded
    CTextEdit* valueEntry = nullptr;  ///< the open value field (the frame owns it)
    int32_t valueEntryTag = -1;
    std::vector<CView*> retiredEntries;  ///< closed fields, removed at the next idle
    bool reopenValueEntry = false;       ///< a refused text opens the field again
    bool readoutPressed = false;         ///< the readout's first click, for its double click
    std::chrono::steady_clock::time_point readoutPressTime;
    std::string refusedEntryText;
    int32_t fileUndoEntry = -1;  ///< the File menu's undo entry (redo follows it); -1 none
};
