#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// Element kinds of a GUI description page (7 and 12 are not defined).
enum GuiElementKind : int32_t {
    kGuiKnob = 0,
    kGuiVerticalSlider = 1,
    kGuiHorizontalSlider = 2,
    kGuiParameterMenu = 3,
    kGuiStepButton = 4,
    kGuiTextLabel = 5,
    kGuiTitleLabel = 6,
    kGuiTextEdit = 8,
    kGuiOnOffButton = 9,
    kGuiModuleSelector = 10,
    kGuiModuleMenu = 11,
    kGuiFileMenu = 13,
    kGuiMidiLearnMenu = 14,
    kGuiAboutBox = 15,
    kGuiSkinMenu = 16,
    kGuiProgramName = 17,
    kGuiProgramMenu = 18,
    /// A tab that shows page `tag` as the main page in place of the one it is
    /// on; `name` is its caption.
    kGuiPageTab = 19,
    /// A plain panel (`x`, `y`, `width`, `height`) in the colour of the
    /// background under its top-left corner: it hides what the background
    /// draws for another page.
    kGuiPanel = 20,
};

/// Page numbers. Module pages count up from 1; the pages that can stand in
/// for the main page sit apart from them.
enum GuiPage : int32_t {
    kGuiMainPage = 0,
    /// The parameters that did not fit on the main page.
    kGuiMorePage = 100,
};

/// Tags of editor controls that are not parameters; every other tag is a
/// parameter index.
enum EditorTag : int32_t {
    kTagProgramName = 10000,
    kTagPreviousProgram = 10001,
    kTagNextProgram = 10002,
    kTagProgramMenu = 10003,
    kTagFileMenu = 10004,
    kTagMidiLearnMenu = 10005,
    kTagSkinMenu = 10006,
    kTagModulePopup = 10007,
    kTagNoAction = 10008,
    /// Not a control: the instrument tells the editor that a program was
    /// loaded (selected, pasted, read from a file or a host's chunk).
    kTagProgramLoaded = 10009,
};

/// One control of an editor page, as data. (x, y) is the control's centre,
/// except for the about box, where it is the top-left corner.
struct GuiElement {
    int32_t kind = 0;
    int32_t tag = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float defaultValue = 0.0f;
    int32_t reserved = 0;
    std::string name;
    std::string type;
    std::vector<std::string> entries;

    GuiElement() = default;
    GuiElement(int32_t kind_, int32_t tag_, std::string name_, std::string type_, int32_t x_, int32_t y_,
               int32_t width_, int32_t height_, float defaultValue_ = 0.0f,
               std::vector<std::string> entries_ = {}, int32_t reserved_ = 0)
        : kind(kind_), tag(tag_), x(x_), y(y_), width(width_), height(height_), defaultValue(defaultValue_),
          reserved(reserved_), name(std::move(name_)), type(std::move(type_)), entries(std::move(entries_)) {}
};

/// An editor page: the editor creates the controls in list order.
using GuiDescription = std::vector<GuiElement>;
