/*
 * Describes the instrument's editor as lists of elements, each with a kind, a tag, a position and,
 * where needed, a default or menu entries. The caller supplies the first parameter index of each
 * block, and the tags are that index plus a fixed offset, so the offsets here must match the order
 * of the parameters. Each build function clears its output before filling it. To combine panels,
 * build each into a description of its own and join them with appendPanel. The tremolo and filter
 * panels both embed the oscillator panel, and the filter relies on the order of its elements.
 */
#include "instrument/GuiPanels.h"

#include <utility>

namespace guipanels {

namespace {

// Tag for elements that stand for no parameter, such as titles, labels and the about box.
constexpr int32_t kNone = kTagNoAction;

GuiElement title(const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
    return GuiElement(kGuiTitleLabel, kNone, text, "", x, y, w, h);
}

GuiElement label(const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
    return GuiElement(kGuiTextLabel, kNone, text, "", x, y, w, h);
}

// Knobs are given a size of 0 by 0, unlike titles and labels, which state their own. The default
// value is 0 unless the caller passes one, and only the piano voice panel passes real ones.
GuiElement knob(int32_t tag, const char* name, int32_t x, int32_t y, float defaultValue = 0.0f,
                const char* type = "") {
    return GuiElement(kGuiKnob, tag, name, type, x, y, 0, 0, defaultValue);
}

GuiElement menu(int32_t tag, const char* name, int32_t x, int32_t y, std::vector<std::string> entries) {
    return GuiElement(kGuiParameterMenu, tag, name, "", x, y, 0, 0, 0.0f, std::move(entries));
}

// An index the set does not know yields 0 instead of failing, so a wrong offset shows up as a
// wrong default and not as a crash.
float defaultOf(const ParameterSet& set, int32_t index) {
    const Parameter* p = set.find(index);
    return p ? p->defaultValue() : 0.0f;
}

}  // namespace

// The position in this table is the entry's position in the Sync menu, so the order matters. After
// "off" come ten groups of three, dotted form first: group 4 starts at 1 + 3 * 4 = 13 with "1/1.",
// and plain "1/1" is 14. The size must match the number of texts, because missing ones would be
// null pointers, from which no std::string may be built.
const char* const kSyncNames[31] = {
    "off",  "16/1.", "16/1",  "16/1T", "8/1.", "8/1",  "8/T",  "4/1.",  "4/1",  "4/1T", "2/1.",
    "2/1",  "2/1T",  "1/1.",  "1/1",   "1/1T", "1/2.", "1/2",  "1/2T",  "1/4.", "1/4",  "1/4T",
    "1/8.", "1/8",   "1/8T",  "1/16.", "1/16", "1/16T", "1/32.", "1/32", "1/32T",
};

// Keeps what out already holds. The source must be a different description, since a vector cannot
// insert a range of itself.
void appendPanel(GuiDescription& out, const GuiDescription& source) {
    out.insert(out.end(), source.begin(), source.end());
}

void buildPianoVoicePanel(GuiDescription& out, const ParameterSet& voiceParameters) {
    out.clear();
    const int32_t f = voiceParameters.firstIndex();
    // Takes the same offset as the tag on its line, so the two numbers in each call must be
    // changed together. The element names are not the parameter names: offset 10 is Time, but its
    // knob is called "Attack".
    auto d = [&](int32_t i) { return defaultOf(voiceParameters, f + i); };
    // Indexes relative to f: Coarse 0, FineTune 1, FDecay 2, HDecay 3, FGain 4,
    // HGain 5, Drive 6, Sym 7, Detune 8, Release 9, Time 10, Level 11, Bw 12.
    out.push_back(title("Pitch", 102, 90, 70, 10));
    out.push_back(GuiElement(kGuiTextEdit, f + 0, "Coarse", "", 80, 115, 30, 20, d(0)));
    out.push_back(label("coarse", 80, 135, 50, 9));
    out.push_back(knob(f + 1, "FineTune", 125, 115, d(1)));
    out.push_back(label("finetune", 125, 135, 50, 9));
    out.push_back(title("Harmonics", 230, 90, 120, 10));
    out.push_back(title("Fundamental", 207, 155, 70, 10));
    out.push_back(knob(f + 2, "LoDecay", 185, 180, d(2)));
    out.push_back(label("decay", 185, 200, 50, 16));
    out.push_back(knob(f + 3, "HiDecay", 185, 115, d(3)));
    out.push_back(label("decay", 185, 135, 50, 16));
    out.push_back(knob(f + 4, "LoGain", 230, 180, d(4)));
    out.push_back(label("volume", 230, 200, 50, 9));
    out.push_back(knob(f + 5, "HiGain", 230, 115, d(5)));
    out.push_back(label("volume", 230, 135, 50, 9));
    out.push_back(title("Overdrive", 380, 90, 120, 10));
    out.push_back(title("Hardness", 357, 155, 75, 10));
    out.push_back(knob(f + 6, "Drive", 380, 115, d(6)));
    out.push_back(label("drive", 380, 135, 50, 9));
    out.push_back(knob(f + 7, "Sym", 335, 115, d(7)));
    out.push_back(label("symmetry", 337, 135, 50, 16));
    out.push_back(knob(f + 8, "Detune", 275, 115, d(8)));
    out.push_back(label("detune", 275, 135, 50, 9));
    out.push_back(knob(f + 9, "Release", 275, 180, d(9)));
    out.push_back(label("release", 275, 200, 50, 9));
    out.push_back(knob(f + 10, "Attack", 335, 180, d(10)));
    out.push_back(label("time", 335, 200, 50, 9));
    out.push_back(knob(f + 11, "Threshold", 380, 180, d(11)));
    out.push_back(label("level", 380, 200, 50, 9));
    out.push_back(knob(f + 12, "Bw", 425, 115, d(12)));
    out.push_back(label("bw", 425, 135, 50, 9));
}

// Four controls, each followed by its label, using the tags f to f + 3. buildFilterPanel places
// these eight elements by their position in the list, so adding or reordering any means updating
// its table too.
void buildLfoPanel(GuiDescription& out, int32_t f) {
    out.clear();
    out.push_back(knob(f, "Speed", 320, 315));
    out.push_back(label("speed", 320, 335, 40, 10));
    out.push_back(menu(f + 1, "Sync", 275, 315, std::vector<std::string>(std::begin(kSyncNames), std::end(kSyncNames))));
    out.push_back(label("sync", 275, 335, 30, 10));
    out.push_back(menu(f + 2, "Wave", 230, 315, {"tri", "sine"}));
    out.push_back(label("wave", 230, 335, 30, 10));
    // The second "Speed" knob shares its name with the first and differs only by tag. It sits in
    // the row that the tremolo and filter panels head with "Mod Wheel".
    out.push_back(knob(f + 3, "Speed", 230, 380));
    out.push_back(label("speed", 230, 400, 40, 10));
}

// The tremolo's own parameters and those of its oscillator are two separate blocks, so their first
// indexes need not be adjacent. The oscillator's elements keep the positions buildLfoPanel gave
// them.
void buildTremoloPanel(GuiDescription& out, int32_t first, int32_t lfoFirst) {
    out.clear();
    GuiDescription lfo;
    buildLfoPanel(lfo, lfoFirst);
    appendPanel(out, lfo);
    out.push_back(knob(first + 0, "Depth", 365, 315));
    out.push_back(label("depth", 365, 335, 40, 10));
    out.push_back(menu(first + 1, "Mono", 275, 265, {"mono", "stereo"}));
    out.push_back(menu(first + 2, "On", 230, 265, {"off", "on"}));
    out.push_back(title("Mod Wheel", 252, 355, 75, 10));
    out.push_back(knob(first + 3, "Depth", 275, 380));
    out.push_back(label("depth", 275, 400, 40, 10));
}

void buildFilterPanel(GuiDescription& out, int32_t first, int32_t lfoFirst) {
    // Where the filter puts the eight elements of its oscillator's panel.
    static const int32_t kLfoPositions[kLfoElements][2] = {
        {125, 315}, {125, 335}, {80, 315}, {80, 335}, {35, 315}, {35, 335}, {35, 380}, {35, 400},
    };
    out.clear();
    GuiDescription lfo;
    buildLfoPanel(lfo, lfoFirst);
    // Positions are matched by index: element 2, the Sync menu, moves from (275, 315) to (80,
    // 315). The table shifts the whole group 195 to the left. Both limits are needed so that
    // neither the list nor the table is read past its end.
    for (size_t i = 0; i < lfo.size() && i < static_cast<size_t>(kLfoElements); ++i) {
        GuiElement e = lfo[i];
        e.x = kLfoPositions[i][0];
        e.y = kLfoPositions[i][1];
        e.reserved = 0;
        out.push_back(std::move(e));
    }
    out.push_back(menu(first + 0, "On", 35, 265, {"off", "on"}));
    out.push_back(knob(first + 1, "Cutoff", 80, 265));
    out.push_back(label("cutoff", 80, 285, 45, 10));
    out.push_back(knob(first + 2, "Q", 125, 265));
    out.push_back(label("resonance", 125, 285, 55, 10));
    out.push_back(knob(first + 3, "LfoDepth", 170, 315));
    out.push_back(label("depth", 170, 335, 45, 10));
    out.push_back(title("Mod Wheel", 80, 355, 120, 10));
    out.push_back(knob(first + 4, "LfoDepth", 80, 380));
    out.push_back(label("depth", 80, 400, 40, 10));
    // This repeats the name "Cutoff" from offset 1, so the tag tells them apart. It is also the
    // only knob here given a type text.
    out.push_back(knob(first + 5, "Cutoff", 125, 380, 0.0f, "PNKnob"));
    out.push_back(label("cutoff", 125, 400, 40, 10));
}

// The lower knob has the first offset: bass is first + 0 at y 365, and treble is first + 1 above
// it at 315.
void buildEqualiserPanel(GuiDescription& out, int32_t first) {
    out.clear();
    out.push_back(knob(first + 0, "LpGain", 425, 365));
    out.push_back(label("bass", 425, 385, 40, 10));
    out.push_back(knob(first + 1, "HpGain", 425, 315));
    out.push_back(label("treble", 425, 335, 40, 10));
}

// Only the four controls tagged from own upwards are parameters. The program, file, MIDI learn and
// skin elements carry fixed tags that do not move with own.
void buildEnginePanel(GuiDescription& out, int32_t own, const std::string& productName,
                      const std::string& versionText) {
    out.clear();
    out.push_back(GuiElement(kGuiTextEdit, own + 0, "Voices", "TextEdit", 35, 115, 30, 9));
    out.push_back(label("voices", 35, 135, 40, 10));
    out.push_back(knob(own + 1, "Gain", 425, 265));
    out.push_back(label("volume", 425, 285, 50, 10));
    out.push_back(title("Velocity", 57, 155, 70, 10));
    out.push_back(knob(own + 2, "VeloDepth", 80, 180));
    out.push_back(label("depth", 80, 200, 30, 10));
    out.push_back(menu(own + 3, "VeloCurve", 35, 180, {"lin", "exp", "log"}));
    out.push_back(label("curve", 35, 200, 30, 10));
    // The entries here are the lines of the about text, not choices; the product name and version
    // come from the caller.
    out.push_back(GuiElement(kGuiAboutBox, kNone, "AboutBox", "", 10, 10, 140, 30, 0.0f,
                             {productName, "Version " + versionText, "A sample-free electric piano",
                              "Tines, drive and tremolo", "by Kessvik"}));
    out.push_back(GuiElement(kGuiProgramName, kTagProgramName, "ProgramName", "ProgramName", 220, 17, 60, 10));
    out.push_back(GuiElement(kGuiStepButton, kTagPreviousProgram, "", "PrevProg", 173, 33, 20, 9));
    out.push_back(GuiElement(kGuiStepButton, kTagNextProgram, "", "NextProg", 220, 33, 20, 9));
    out.push_back(GuiElement(kGuiProgramMenu, kTagProgramMenu, "ProgSelect", "ProgSelect", 268, 33, 10, 9));
    out.push_back(GuiElement(kGuiFileMenu, kTagFileMenu, "File", "TopMenu", 310, 17, 30, 9, 0.0f,
                             {"Load Program", "Load Bank", "Save Program", "Save Bank", "Copy", "Paste"}));
    out.push_back(GuiElement(kGuiMidiLearnMenu, kTagMidiLearnMenu, "MidiLearnMenu", "TopMenu", 360, 17, 30, 9,
                             0.0f, {"Off", "On", "Export", "Import", "Clear"}));
    out.push_back(label("midi learn", 360, 32, 80, 10));
    out.push_back(GuiElement(kGuiSkinMenu, kTagSkinMenu, "SkinMenu", "SkinMenu", 420, 17, 60, 9));
    out.push_back(label("skin", 420, 32, 40, 10));
}

}  // namespace guipanels
