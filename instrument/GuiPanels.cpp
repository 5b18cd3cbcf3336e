/*
 * Turns fixed coordinates and rows of the parameter table into flat lists of GuiElement, where x
 * and y give an element's centre. Small helpers fill in the constructor arguments that titles,
 * labels, knobs and menus have in common, and the builders append their results in a fixed order.
 * Because a builder clears the list it is given, one that reuses another's panel has it built into
 * a local list first: the tremolo and filter do this with the oscillator panel, the engine with
 * the header. buildMorePanel instead works out its layout at run time, grouping rows by module and
 * assigning the groups to six background panels. Nothing is remembered between calls, so the
 * result depends on the arguments and the parameter table alone.
 */
#include "instrument/GuiPanels.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace guipanels {

namespace {

// Tag for elements that stand for no parameter or command, such as titles, labels, background
// panels and the about box.
constexpr int32_t kNone = kTagNoAction;

GuiElement title(const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
    return GuiElement(kGuiTitleLabel, kNone, text, "", x, y, w, h);
}

GuiElement label(const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
    return GuiElement(kGuiTextLabel, kNone, text, "", x, y, w, h);
}

// Width and height are passed as 0, so only the centre is set here. The default value stays 0
// unless the caller passes one, as the piano-voice panel and buildMorePanel do.
GuiElement knob(int32_t tag, const char* name, int32_t x, int32_t y, float defaultValue = 0.0f,
                const char* type = "") {
    return GuiElement(kGuiKnob, tag, name, type, x, y, 0, 0, defaultValue);
}

GuiElement menu(int32_t tag, const char* name, int32_t x, int32_t y, std::vector<std::string> entries) {
    return GuiElement(kGuiParameterMenu, tag, name, "", x, y, 0, 0, 0.0f, std::move(entries));
}

float defaultOf(param::Id id) { return param::info(id).defaultValue; }

// A parameter menu whose entries are the parameter's value names.
GuiElement menu(param::Id id, const char* name, int32_t x, int32_t y) {
    const ParameterInfo& row = param::info(id);
    return menu(id, name, x, y, std::vector<std::string>(row.valueNames, row.valueNames + row.valueNameCount));
}

}  // namespace

// The two lists must be distinct, because insert may not be given a range of the container it is
// growing.
void appendPanel(GuiDescription& out, const GuiDescription& source) {
    out.insert(out.end(), source.begin(), source.end());
}

// Unlike the other fixed panels, this one passes defaultOf for its controls, so a new control here
// needs its default passed too. Adding or removing an element also means changing
// kPianoVoiceElements, which is 31 for the 31 appends below.
void buildPianoVoicePanel(GuiDescription& out) {
    using namespace param;
    out.clear();
    out.push_back(title("Pitch", 102, 90, 70, 10));
    out.push_back(GuiElement(kGuiTextEdit, kCoarse, "Coarse", "", 80, 115, 30, 20, defaultOf(kCoarse)));
    out.push_back(label("coarse", 80, 135, 50, 9));
    out.push_back(knob(kFineTune, "FineTune", 125, 115, defaultOf(kFineTune)));
    out.push_back(label("finetune", 125, 135, 50, 9));
    out.push_back(title("Harmonics", 230, 90, 120, 10));
    out.push_back(title("Fundamental", 207, 155, 70, 10));
    out.push_back(knob(kFDecay, "LoDecay", 185, 180, defaultOf(kFDecay)));
    out.push_back(label("decay", 185, 200, 50, 16));
    out.push_back(knob(kHDecay, "HiDecay", 185, 115, defaultOf(kHDecay)));
    out.push_back(label("decay", 185, 135, 50, 16));
    out.push_back(knob(kFGain, "LoGain", 230, 180, defaultOf(kFGain)));
    out.push_back(label("volume", 230, 200, 50, 9));
    out.push_back(knob(kHGain, "HiGain", 230, 115, defaultOf(kHGain)));
    out.push_back(label("volume", 230, 135, 50, 9));
    out.push_back(title("Overdrive", 380, 90, 120, 10));
    out.push_back(title("Hardness", 357, 155, 75, 10));
    out.push_back(knob(kDrive, "Drive", 380, 115, defaultOf(kDrive)));
    out.push_back(label("drive", 380, 135, 50, 9));
    out.push_back(knob(kSym, "Sym", 335, 115, defaultOf(kSym)));
    out.push_back(label("symmetry", 337, 135, 50, 16));
    out.push_back(knob(kDetune, "Detune", 275, 115, defaultOf(kDetune)));
    out.push_back(label("detune", 275, 135, 50, 9));
    out.push_back(knob(kRelease, "Release", 275, 180, defaultOf(kRelease)));
    out.push_back(label("release", 275, 200, 50, 9));
    out.push_back(knob(kTime, "Attack", 335, 180, defaultOf(kTime)));
    out.push_back(label("time", 335, 200, 50, 9));
    out.push_back(knob(kLevel, "Threshold", 380, 180, defaultOf(kLevel)));
    out.push_back(label("level", 380, 200, 50, 9));
    out.push_back(knob(kBw, "Bw", 425, 115, defaultOf(kBw)));
    out.push_back(label("bw", 425, 135, 50, 9));
}

// Emits four pairs, a control followed by its label: speed, sync, wave, wheel speed.
// buildFilterPanel relocates these elements by index, so a change of order or number here must be
// matched in its position table and in kLfoElements.
void buildLfoPanel(GuiDescription& out, const param::LfoIds& lfo) {
    out.clear();
    out.push_back(knob(lfo.speed, "Speed", 320, 315));
    out.push_back(label("speed", 320, 335, 40, 10));
    out.push_back(menu(lfo.sync, "Sync", 275, 315));
    out.push_back(label("sync", 275, 335, 30, 10));
    out.push_back(menu(lfo.wave, "Wave", 230, 315));
    out.push_back(label("wave", 230, 335, 30, 10));
    out.push_back(knob(lfo.wheelSpeed, "Speed", 230, 380));
    out.push_back(label("speed", 230, 400, 40, 10));
}

void buildTremoloPanel(GuiDescription& out) {
    using namespace param;
    out.clear();
    // A separate list is needed because buildLfoPanel clears whatever it receives; handing it
    // `out` after other elements had been added would lose them. The 8 oscillator elements and the
    // 7 below make up kTremoloElements, 15.
    GuiDescription lfo;
    buildLfoPanel(lfo, kTremoloLfo);
    appendPanel(out, lfo);
    out.push_back(knob(kTremoloDepth, "Depth", 365, 315));
    out.push_back(label("depth", 365, 335, 40, 10));
    out.push_back(menu(kTremoloMono, "Mono", 275, 265));
    out.push_back(menu(kTremoloOnOff, "On", 230, 265));
    out.push_back(title("Mod Wheel", 252, 355, 75, 10));
    out.push_back(knob(kTremoloWheelDepth, "Depth", 275, 380));
    out.push_back(label("depth", 275, 400, 40, 10));
}

void buildFilterPanel(GuiDescription& out) {
    using namespace param;
    // Where the filter puts the eight elements of its oscillator's panel.
    static const int32_t kLfoPositions[kLfoElements][2] = {
        {125, 315}, {125, 335}, {80, 315}, {80, 335}, {35, 315}, {35, 335}, {35, 380}, {35, 400},
    };
    out.clear();
    GuiDescription lfo;
    buildLfoPanel(lfo, kFilterLfo);
    // Entry i of the table belongs to element i of the oscillator panel: index 0, the speed knob,
    // moves from (320, 315) to (125, 315), and index 1, its label, from (320, 335) to (125, 335).
    // Testing both sizes keeps the loop inside the list and the table if their lengths ever
    // differ.
    for (size_t i = 0; i < lfo.size() && i < static_cast<size_t>(kLfoElements); ++i) {
        GuiElement e = lfo[i];
        e.x = kLfoPositions[i][0];
        e.y = kLfoPositions[i][1];
        e.reserved = 0;
        out.push_back(std::move(e));
    }
    out.push_back(menu(kFilterOnOff, "On", 35, 265));
    out.push_back(knob(kCutoff, "Cutoff", 80, 265));
    out.push_back(label("cutoff", 80, 285, 45, 10));
    out.push_back(knob(kQ, "Q", 125, 265));
    out.push_back(label("resonance", 125, 285, 55, 10));
    out.push_back(knob(kLfoDepth, "LfoDepth", 170, 315));
    out.push_back(label("depth", 170, 335, 45, 10));
    out.push_back(title("Mod Wheel", 80, 355, 120, 10));
    out.push_back(knob(kWheelLfoDepth, "LfoDepth", 80, 380));
    out.push_back(label("depth", 80, 400, 40, 10));
    out.push_back(knob(kWheelCutoff, "Cutoff", 125, 380, 0.0f, "PNKnob"));
    out.push_back(label("cutoff", 125, 400, 40, 10));
}

void buildEqualiserPanel(GuiDescription& out) {
    using namespace param;
    out.clear();
    out.push_back(knob(kLpGain, "LpGain", 425, 365));
    out.push_back(label("bass", 425, 385, 40, 10));
    out.push_back(knob(kHpGain, "HpGain", 425, 315));
    out.push_back(label("treble", 425, 335, 40, 10));
}

void buildEnginePanel(GuiDescription& out, const std::string& productName, const std::string& versionText) {
    using namespace param;
    out.clear();
    out.push_back(GuiElement(kGuiTextEdit, kVoices, "Voices", "TextEdit", 35, 115, 30, 9));
    out.push_back(label("voices", 35, 135, 40, 10));
    out.push_back(knob(kGain, "Gain", 425, 265));
    out.push_back(label("volume", 425, 285, 50, 10));
    out.push_back(title("Velocity", 57, 155, 70, 10));
    out.push_back(knob(kVeloDepth, "VeloDepth", 80, 180));
    out.push_back(label("depth", 80, 200, 30, 10));
    out.push_back(menu(kVeloCurve, "VeloCurve", 35, 180));
    out.push_back(label("curve", 35, 200, 30, 10));
    // The header goes last, after the nine engine elements, because the last kHeaderElements
    // entries of this list are documented to be the header. It needs its own list, since
    // buildHeaderPanel would clear the nine already in `out`.
    GuiDescription header;
    buildHeaderPanel(header, productName, versionText);
    appendPanel(out, header);
}

void buildHeaderPanel(GuiDescription& out, const std::string& productName, const std::string& versionText) {
    out.clear();
    // The entries are the about box's lines of text in order; a versionText of "2.0" gives
    // "Version 2.0" as the second.
    out.push_back(GuiElement(kGuiAboutBox, kNone, "AboutBox", "", 10, 10, 140, 30, 0.0f,
                             {productName, "Version " + versionText, "A sample-free electric piano",
                              "Tines, drive and tremolo", "by Kessvik"}));
    out.push_back(GuiElement(kGuiProgramName, kTagProgramName, "ProgramName", "ProgramName", 220, 17, 60, 10));
    out.push_back(GuiElement(kGuiStepButton, kTagPreviousProgram, "", "PrevProg", 173, 33, 20, 9));
    out.push_back(GuiElement(kGuiStepButton, kTagNextProgram, "", "NextProg", 220, 33, 20, 9));
    out.push_back(GuiElement(kGuiProgramMenu, kTagProgramMenu, "ProgSelect", "ProgSelect", 268, 33, 10, 9));
    out.push_back(GuiElement(kGuiFileMenu, kTagFileMenu, "File", "TopMenu", 310, 17, 30, 9, 0.0f,
                             {"Load Program", "Load Bank", "Save Program", "Save Bank", "Copy", "Paste",
                              "Load Scale", "Load Keyboard Map", "Equal Temperament", "Tuning: 12-TET"}));
    out.push_back(GuiElement(kGuiMidiLearnMenu, kTagMidiLearnMenu, "MidiLearnMenu", "TopMenu", 360, 17, 30, 9,
                             0.0f, {"Off", "On", "Export", "Import", "Clear"}));
    out.push_back(label("midi learn", 360, 32, 80, 10));
    out.push_back(GuiElement(kGuiSkinMenu, kTagSkinMenu, "SkinMenu", "SkinMenu", 420, 17, 60, 9));
    out.push_back(label("skin", 420, 32, 40, 10));
}

// The tag holds the page number here, not a parameter identity, so it has to be interpreted
// together with the kGuiPageTab kind.
GuiElement pageTab(int32_t page, const char* caption) {
    // Under the File menu, where the header has room.
    return GuiElement(kGuiPageTab, page, caption, "SelectButton", 310, 33, 40, 14);
}

namespace {

/// One panel of the editor's background, as the main page uses it: its
/// inside, the centres of its control slots and of its title.
struct MoreBox {
    int32_t left, top, right, bottom;
    // Slots are numbered along the rows, and columns times rows is how many controls the panel can
    // take.
    int32_t columns, rows;
    // The centre of slot 0 and the distances to the next column and row. A panel with one column
    // has a stepX of 0, which the label width in buildMorePanel tests for.
    int32_t firstX, firstY, stepX, stepY;
};

// The six panels: three over three, the narrow output panel last.
constexpr MoreBox kMoreBoxes[] = {
    {11, 74, 146, 209, 2, 2, 45, 120, 65, 58},    {159, 74, 298, 209, 2, 2, 195, 120, 70, 58},
    {311, 74, 448, 209, 2, 2, 345, 120, 70, 58},  {11, 224, 192, 408, 3, 3, 40, 265, 60, 55},
    {205, 224, 387, 408, 3, 3, 235, 265, 60, 55}, {400, 224, 448, 408, 1, 3, 425, 265, 0, 55},
};
constexpr int32_t kMoreBoxCount = static_cast<int32_t>(sizeof kMoreBoxes / sizeof kMoreBoxes[0]);
constexpr int32_t kTitleOffset = 14;  // from a panel's top to its title's centre

/// The record name as label words: "KeyDecay" -> "key decay".
std::string labelText(const char* name) {
    // A space goes before a capital unless the text is empty or already ends in one, so there is
    // no leading or doubled space. Every capital starts a new word, so a run of them is split:
    // "LFO" becomes "l f o". A null name gives an empty string.
    std::string s;
    for (const char* p = name; p && *p; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z') {
            if (!s.empty() && s.back() != ' ') s += ' ';
            s += static_cast<char>(c - 'A' + 'a');
        } else {
            s += c;
        }
    }
    return s;
}

/// The module's last path level ("Filter/LFO" -> "LFO").
const char* moduleTitle(const char* module) {
    // The result points into `module` itself, so it is valid only as long as that string, which
    // must not be null. Without a slash the whole name is returned.
    const char* last = module;
    for (const char* p = module; *p; ++p)
        if (*p == '/') last = p + 1;
    return last;
}

}  // namespace

// Background panels go into `out` first and controls are collected separately, then appended. If
// first is greater than last, the six panels are still produced and the result is 0.
int32_t buildMorePanel(GuiDescription& out, int32_t first, int32_t last) {
    out.clear();
    // Every panel is covered, the unused ones too: the background draws the
    // main page's marks in them.
    for (const MoreBox& b : kMoreBoxes)
        out.push_back(GuiElement(kGuiPanel, kNone, "", "", (b.left + b.right) / 2, (b.top + b.bottom) / 2,
                                 b.right - b.left, b.bottom - b.top));

    // The rows by module, modules in the order they first appear.
    std::vector<std::vector<const ParameterInfo*>> groups;
    for (int32_t id = first; id <= last; ++id) {
        const ParameterInfo* row = param::find(id);
        // Identities without a table row are skipped and do not count towards the returned number.
        if (!row) continue;
        // Modules are compared by their text, not by pointer, so equal names stored at different
        // addresses share a group. front() is valid because a group is created with its first row
        // already in it.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const std::vector<const ParameterInfo*>& g) {
            return std::string(g.front()->module) == row->module;
        });
        if (it == groups.end()) groups.push_back({row});
        else it->push_back(row);
    }

    // Each group takes the first unused panel that holds it whole; a group
    // that no panel holds goes on from one unused panel to the next. Each
    // panel shows one module, under its title.
    bool used[kMoreBoxCount] = {};
    // The capacities are 4, 4, 4, 9, 9 and 3, so at most 33 parameters fit, and fewer when groups
    // leave slots empty, since a used panel is not shared.
    const auto capacity = [](int32_t box) { return kMoreBoxes[box].columns * kMoreBoxes[box].rows; };
    GuiDescription controls;
    int32_t missing = 0;
    for (const auto& group : groups) {
        size_t placed = 0;
        // Each pass claims one panel and places at least one row, or leaves when none is free, so
        // the loop ends.
        while (placed < group.size()) {
            int32_t box = -1;
            // The test uses the rows still to be placed, so the tail of a split group is fitted
            // afresh. With all panels free, a group of 10 fits nowhere and takes the first panel
            // for 4 rows; the remaining 6 then go to the fourth, the first with room for them.
            for (int32_t b = 0; b < kMoreBoxCount && box < 0; ++b)
                if (!used[b] && capacity(b) >= static_cast<int32_t>(group.size() - placed)) box = b;
            // Runs only if the search above found nothing, because its condition also requires box
            // to be negative.
            for (int32_t b = 0; b < kMoreBoxCount && box < 0; ++b)
                if (!used[b]) box = b;
            if (box < 0) break;
            used[box] = true;
            const MoreBox& b = kMoreBoxes[box];
            controls.push_back(title(moduleTitle(group.front()->module), (b.left + b.right) / 2,
                                     b.top + kTitleOffset, b.right - b.left - 16, 10));
            for (int32_t slot = 0; slot < capacity(box) && placed < group.size(); ++slot, ++placed) {
                const ParameterInfo& row = *group[placed];
                // In the fourth panel, slot 4 is column 1 of row 1, giving x = 40 + 60 = 100 and y
                // = 265 + 55 = 320.
                const int32_t x = b.firstX + (slot % b.columns) * b.stepX;
                const int32_t y = b.firstY + (slot / b.columns) * b.stepY;
                // Value names are tested before isInteger, so a whole-number parameter that has
                // names gets a menu and not a number field.
                if (row.valueNameCount > 0) {
                    controls.push_back(menu(static_cast<param::Id>(row.id), row.name, x, y));
                } else if (row.isInteger) {
                    controls.push_back(
                        GuiElement(kGuiTextEdit, row.id, row.name, "TextEdit", x, y, 30, 9, row.defaultValue));
                } else {
                    controls.push_back(knob(row.id, row.name, x, y, row.defaultValue));
                }
                // The label is 4 narrower than the column step, which keeps neighbours apart: 61
                // for a step of 65. With a single column the panel's width is used, 48 - 4 = 44.
                controls.push_back(label("", x, y + 20, b.stepX > 0 ? b.stepX - 4 : b.right - b.left - 4, 10));
                // Set afterwards because label() takes a C string while labelText returns a
                // std::string.
                controls.back().name = labelText(row.name);
            }
        }
        // Adds 0 for a group placed completely, and the whole group if no panel was left when its
        // turn came.
        missing += static_cast<int32_t>(group.size() - placed);
    }
    appendPanel(out, controls);  // over the panels
    return missing;
}

}  // namespace guipanels
