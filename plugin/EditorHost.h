#pragma once
// What the editor asks of the instrument it edits. The editor knows the
// instrument only through this interface, whichever plug-in format hosts it;
// the instrument core implements it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/GuiDescription.h"
#include "plugin/FileResult.h"

class Parameter;

/// The editor's actions that need no answer: menu entries, shortcuts and
/// learn clicks. `argument` is the parameter (learn, forget) or the module
/// (copy, paste, undo); the others take none.
enum class EditorCommand {
    previousProgram,
    nextProgram,
    copyProgram,   ///< the current program onto the program clipboard
    pasteProgram,  ///< the clipboard's program over the current one
    learnOn,
    learnOff,
    clearLearn,       ///< every binding stops routing
    learnParameter,   ///< arms `argument` for the next controller
    forgetParameter,  ///< unbinds `argument`
    learnOneParameter,   ///< arms `argument` alone, outside learn mode too
    cancelLearning,      ///< no parameter waits for a controller any more
    unlearnParameter,    ///< unbinds `argument`, outside learn mode too
    copyModule,
    pasteModule,
    undoModule,
    saveSettings,  ///< remembers the folders and the skin for the next start
    initProgram,   ///< the current program becomes "Init": every parameter at its default
};

/// Programs of one category of the program menu, by program index.
struct ProgramGroup {
    std::string name;
    std::vector<int32_t> programs;
};

/// The files the editor's dialogs choose.
enum class EditorFile { program, bank, midiLearn, scale, keyboardMap };

/// A parameter's value as the user reads it.
struct ParameterText {
    std::string value;  ///< the display text (a text field shows it)
    std::string unit;   ///< "" when it has none
    /// Value and unit as a musician reads them ("1.54 kHz", "+3.0 dB", a
    /// menu's value name); "" when the parameter has no table row.
    std::string readout;
    /// The parameter's full name ("Filter Cutoff"), "" when it has none.
    std::string longName;
};

/// The MIDI-learn state the editor's marks show.
struct LearnState {
    bool learning = false;
    /// The parameter armed for the next controller, or -1: in learn mode,
    /// or armed alone from a control's menu.
    int32_t armed = -1;
};

/// The skins found and the one chosen.
struct SkinChoice {
    std::vector<std::string> list;
    int32_t index = 0;
    std::string path;  ///< the current skin, "" when none
};

/// Where the module page sits in the editor window.
struct ModuleArea {
    int32_t x = 270;
    int32_t y = 30;
    int32_t width = 500;
    int32_t height = 400;
};

class EditorHost {
public:
    // --- Parameters -------------------------------------------------------------
    virtual int32_t parameterCount() = 0;
    /// Normalised, 0..1.
    virtual float parameterValue(int32_t index) = 0;
    virtual ParameterText parameterText(int32_t index) = 0;
    /// The parameter's record (range, integer flag, default), or none.
    virtual const Parameter* parameterRecord(int32_t index) = 0;
    /// A user's edit: begins, sets values (the host is told of each), ends.
    virtual void startEdit(int32_t index) = 0;
    virtual void performEdit(int32_t index, float value) = 0;
    virtual void finishEdit(int32_t index) = 0;
    /// Text the user typed for the parameter, read as hosts' text entry reads
    /// it and told to the host as a user's edit; false (and nothing changed)
    /// when the text is refused.
    virtual bool enterParameterText(int32_t index, const std::string& text) = 0;

    // --- Programs ------------------------------------------------------------------
    virtual int32_t programCount() = 0;
    virtual int32_t currentProgram() = 0;
    /// The name shown for program `index` ("" outside the list).
    virtual std::string programName(int32_t index) = 0;
    /// The current program's whole stored name, as a saved file keeps it.
    virtual std::string storedProgramName() = 0;
    virtual void selectProgram(int32_t program) = 0;
    virtual void renameProgram(const std::string& name) = 0;
    /// Every program once, by category: the factory bank's categories in
    /// its order, then "Other" for programs under no factory name. A single
    /// group when the bank has no categories.
    virtual std::vector<ProgramGroup> programGroups() = 0;
    /// The program files in the user's own program folder, by name (paths).
    virtual std::vector<std::string> userProgramFiles() = 0;

    // --- Files -----------------------------------------------------------------------
    /// The folder the dialogs for `kind` open in.
    virtual std::string fileFolder(EditorFile kind) = 0;
    /// Reads the chosen file (a program, a bank, MIDI-learn bindings); "" does nothing.
    virtual void openFile(EditorFile kind, const std::string& path) = 0;
    /// Writes it; answers what became of the file, for the editor to tell a failure.
    virtual FileResult saveFile(EditorFile kind, const std::string& path) = 0;

    // --- Tuning ----------------------------------------------------------------------
    /// The current program's keyboard tuning by name ("12-TET" for equal temperament).
    virtual std::string tuningName() { return "12-TET"; }
    /// Reads a Scala scale (EditorFile::scale) or keyboard mapping
    /// (EditorFile::keyboardMap) into the current program's tuning; "" does
    /// nothing. Answers why a file was refused ("" when it was taken), the
    /// tuning then unchanged.
    virtual std::string loadTuning(EditorFile, const std::string&) { return std::string(); }
    /// The current program back to equal temperament.
    virtual void resetTuning() {}

    // --- MIDI learn --------------------------------------------------------------------
    virtual LearnState learnState() = 0;
    /// The first controller that drives parameter `index`, or -1.
    virtual int32_t learnedController(int32_t index) = 0;

    // --- Look and layout ---------------------------------------------------------------
    virtual SkinChoice skins() = 0;
    /// An index outside the list leaves the choice as it is.
    virtual void chooseSkin(int32_t index) = 0;
    virtual ModuleArea moduleArea() = 0;
    /// The controls of page `page` (0 main); none without an engine. Valid
    /// until the next call.
    virtual GuiDescription* guiPage(int32_t page) = 0;
    /// Asks the host for a window of another size (window pixels); false when
    /// it refuses.
    virtual bool requestResize(int32_t width, int32_t height) = 0;
    /// The editor's zoom the user picked, in percent (one of zoom::kChoices in
    /// plugin/Settings.h), or 0 to follow the system's (or host's) scale.
    /// Kept per user by EditorCommand::saveSettings.
    virtual int32_t zoomChoice() = 0;
    /// A value that is neither 0 nor a choice leaves it as it is.
    virtual void chooseZoom(int32_t percent) = 0;

    virtual void command(EditorCommand command, int32_t argument = 0) = 0;

protected:
    ~EditorHost() = default;
};
