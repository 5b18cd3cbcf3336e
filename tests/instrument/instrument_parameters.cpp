// The engine's parameter index space, routing and program text.
#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

#include "instrument/SoundTestUtil.h"

using namespace soundtest;

namespace {

// Two views of one parameter: the record's strings go into the program text and the editor, the
// host's are what a plug-in host lists. They differ where modules reuse a record name: Speed at
// indexes 21 and 31 becomes TrmSpeed and FltSpeed for the host, and a stepped value such as Wave
// shows "tri" there instead of "0".
struct Row {
    const char* name;  // the record's (program text, editor)
    const char* unit;
    // Position in 0..1, compared with a small tolerance because defaults such as 2/24 have no
    // exact float; the texts around it must match exactly.
    float normalized;
    const char* text;
    const char* hostName;  // what a host lists and shows
    const char* hostUnit;
    const char* hostText;
};

// index: the record's name, unit, default (normalised) and display text of a
// fresh engine, then what a host is shown.
const Row kTable[] = {
    {"Voices", "", 1.0f, "16", "Voices", "", "16"},
    {"Gain", "dB", 0.6f, "-8.81", "Gain", "dB", "-8.81"},
    {"VeloDepth", "", 0.4f, "0.49", "VeloDepth", "", "0.49"},
    {"VeloCurve", "", 1.0f, "2", "VeloCurve", "", "log"},
    {"Coarse", "", 0.5f, "0", "Coarse", "semi", "0"},
    {"FineTune", "cent", 0.5f, "0", "FineTune", "cent", "0"},
    {"FDecay", "s", 0.8f, "4.01", "FDecay", "s", "4.01"},
    {"HDecay", "s", 0.125f, "0.13", "HDecay", "s", "0.13"},
    {"FGain", "", 0.5f, "2.34", "FGain", "", "2.34"},
    {"HGain", "", 0.1f, "0.01", "HGain", "", "0.01"},
    {"Drive", "", 1.0f, "1.50", "Drive", "", "1.50"},
    {"Sym", "", 0.3f, "0.30", "Sym", "", "0.30"},
    {"Detune", "cent", 0.0f, "0.00", "Detune", "cent", "0.00"},
    {"Release", "", 0.2f, "0.13", "Release", "", "0.13"},
    {"Time", "", 0.3f, "0.20", "Time", "", "0.20"},
    {"Level", "", 0.4f, "0.49", "Level", "", "0.49"},
    {"Bw", "", 1.0f, "1.00", "Bw", "", "1.00"},
    {"TremoloDepth", "", 0.0f, "0.00", "TremoloDepth", "", "0.00"},
    {"TremoloMono", "", 0.0f, "0", "TremoloMono", "", "mono"},
    {"TremoloOnOff", "", 0.0f, "0", "TremoloOnOff", "", "off"},
    {"TremoloWheelDepth", "", 0.0f, "0.00", "TremoloWheelDepth", "", "0.00"},
    {"Speed", "", 0.2f, "0.13", "TrmSpeed", "", "0.13"},
    {"Sync", "", 0.0f, "0", "TrmSync", "", "off"},
    {"Wave", "", 0.0f, "0", "TrmWave", "", "tri"},
    {"WheelSpeed", "", 0.0f, "0.00", "TrmWhSpd", "", "0.00"},
    {"OnOff", "", 0.0f, "0", "FilterOnOff", "", "off"},
    {"Cutoff", "Hz", 0.5f, "1535.06", "Cutoff", "Hz", "1535.06"},
    {"Q", "", 0.5f, "5.50", "Q", "", "5.50"},
    {"LfoDepth", "", 0.5f, "377.54", "LfoDepth", "Hz", "377.54"},
    {"WheelLfoDepth", "", 0.0f, "0.00", "WheelLfoDepth", "Hz", "0.00"},
    {"WheelCutoff", "", 0.0f, "-1000.00", "WheelCutoff", "Hz", "-1000.00"},
    {"Speed", "", 0.2f, "0.13", "FltSpeed", "", "0.13"},
    {"Sync", "", 0.0f, "0", "FltSync", "", "off"},
    {"Wave", "", 0.0f, "0", "FltWave", "", "tri"},
    {"WheelSpeed", "", 0.0f, "0.00", "FltWhSpd", "", "0.00"},
    {"LpGain", "dB", 0.5f, "0.00", "LpGain", "dB", "0.00"},
    {"HpGain", "dB", 1.0f, "15.00", "HpGain", "dB", "15.00"},
    {"FKeyDecay", "/oct", 0.0f, "0.00", "FKeyDcy", "/oct", "0.00"},
    {"HKeyDecay", "/oct", 0.0f, "0.00", "HKeyDcy", "/oct", "0.00"},
    {"Darken", "", 0.0f, "0.00", "Darken", "", "0.00"},
    {"DarkTime", "s", 0.09090909f, "0.50", "DarkTime", "s", "0.50"},
    {"VeloRange", "dB", 0.0f, "0.00", "VeloRng", "dB", "0.00"},
    {"Spread", "", 0.0f, "0.00", "Spread", "", "0.00"},
    {"BendRange", "semi", 2.0f / 24.0f, "2", "BendRng", "semi", "2"},
    {"Polyphony", "", 0.0f, "16", "Polyphny", "", "16"},
    {"ReleaseVelo", "", 0.5f, "0.00", "RelVelo", "", "0.00"},
    {"Pressure", "", 0.0f, "0.00", "PrsTrmDp", "", "0.00"},
    {"Pressure", "Hz", 0.5f, "0.00", "PrsCutof", "Hz", "0.00"},
    {"PressureDrive", "", 0.0f, "0.00", "PrsDrive", "", "0.00"},
    {"Mpe", "", 0.0f, "0", "MPE", "", "off"},
    {"MpeBend", "semi", 0.5f, "48", "MPEBend", "semi", "48"},
};
// Guards the count only, which keeps the loop over kTable inside the array. Two rows in the wrong
// order still compile and fail in FreshEngineAnswersTheTable, since a row belongs to an index by
// position alone.
static_assert(sizeof kTable / sizeof kTable[0] == static_cast<size_t>(Varuzi::kParameterCount),
              "one row per parameter");

// Every value exactly (the shortest text that reads back as the same float).
const char* kFreshText =
    "1.1;Voices=16;Gain=-8.808691;VeloDepth=0.48542684;VeloCurve=2;"
    "0;0;4.01;0.125875;2.33985;0.0068751764;1.5;0.3;0;0.12885125;0.20360969;0.4859414;1;"
    "0;0;0;0;0.12885125;0;0;0;"
    "0;1535.061;5.5;377.54068;0;-1000;0.12885125;0;0;0;0;15;"
    "0;0;0;0.5;0;0;"
    "BendRange=2;Polyphony=16;0;0;0;0;Mpe=0;MpeBend=48;Tuning=;";

// The record's text of the value (what the program text and the editor show).
std::string recordText(Varuzi& e, int32_t index) {
    // The record pointer is used unchecked, so the index must already have a record: call
    // setupModules first for a module's parameter. The text comes from the value last set, which
    // may not have reached the voices yet.
    return e.getParameterRecord(index)->displayTextFor(e.getParameterValue(index));
}

// Values are written with enough digits to read back as the same float, so two equal strings mean
// two engines with equal values. The tests below use this as their whole-state comparison.
std::string programText(Varuzi& e) {
    std::ostringstream out;
    e.writeParameters(out);
    return out.str();
}

// A numpunct that writes a decimal comma, to show that the program text does
// not follow the stream's locale.
struct CommaPunct : std::numpunct<char> {
    // Only the decimal character changes; grouping keeps the numpunct default of none. A writer
    // that followed the locale would turn 0.3 into 0,3.
    char do_decimal_point() const override { return ','; }
};

}  // namespace

TEST(VaruziParameters, FreshEngineAnswersTheTable) {
    Varuzi e;
    // Before setupModules only the engine's own four exist.
    EXPECT_EQ(e.getParameterName(param::kVeloCurve), "VeloCurve");
    // Coarse is index 4, the first past those four, so until the modules exist it answers just as
    // an index out of range does.
    EXPECT_EQ(e.getParameterName(param::kCoarse), "");
    EXPECT_FALSE(e.hasParameter(param::kCoarse));
    e.setupModules();
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) {
        const Row& r = kTable[i];
        // The pointer is checked with ASSERT, not EXPECT, because the next lines dereference it.
        const Parameter* record = e.getParameterRecord(i);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->name(), r.name) << i;
        EXPECT_EQ(record->unit(), r.unit) << i;
        EXPECT_EQ(record->displayTextFor(e.getParameterValue(i)), r.text) << i;
        EXPECT_NEAR(e.getParameter(i), r.normalized, 2e-6f) << i;
        EXPECT_EQ(e.getParameterName(i), r.hostName) << i;
        EXPECT_EQ(e.getParameterLabel(i), r.hostUnit) << i;
        EXPECT_EQ(e.getParameterDisplay(i), r.hostText) << i;
        EXPECT_TRUE(e.hasParameter(i)) << i;
    }
    // One below the range, the first index past its end, and one far beyond. Getters must answer
    // zero or an empty string, and both setters must return without effect.
    for (int32_t i : {-1, param::kParameterCount, 1000}) {
        EXPECT_EQ(e.getParameter(i), 0.0f);
        EXPECT_EQ(e.getParameterName(i), "");
        EXPECT_EQ(e.getParameterLabel(i), "");
        EXPECT_EQ(e.getParameterDisplay(i), "");
        EXPECT_FALSE(e.hasParameter(i));
        e.setParameter(i, 0.3f);
        e.setParameterFromText(i, "1");
    }
    // Runs after the out-of-range setters on purpose: the exact text also shows that they changed
    // no value.
    EXPECT_EQ(programText(e), kFreshText);
}

TEST(VaruziParameters, EngineFacts) {
    Varuzi e;
    e.setupModules();
    e.setupModules();  // a second call changes nothing
    EXPECT_EQ(e.getParameterName(param::kHpGain), "HpGain");
    // Both ends are inclusive: module 7 covers indexes 4 (Coarse) to 16 (Bw), 13 parameters.
    EXPECT_EQ(e.getModuleFirstParameter(7), param::kCoarse);
    EXPECT_EQ(e.getModuleLastParameter(7), param::kBw);
    EXPECT_EQ(e.getModuleClipboardSlot(3), 0);
    int32_t x = 0, y = 0, w = 0, h = 0;
    e.getModuleArea(&x, &y, &w, &h);
    EXPECT_EQ(x, 270);
    EXPECT_EQ(y, 47);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(e.getMidiLearnKey(0), "Tolvane::Tolvane");
    // Compares addresses, not text: the same key object answers for another index and for another
    // engine, even a temporary one.
    EXPECT_EQ(&e.getMidiLearnKey(5), &Varuzi().getMidiLearnKey(0));
    EXPECT_TRUE(e.getGuiDescription(1)->empty());
    EXPECT_EQ(e.maxFrames, 16384);
    // Frames are clamped in place against maxFrames - 1, not against the 64 passed with the list:
    // 5000 stays although it lies beyond 64, and 20000 becomes 16384 - 1 = 16383.
    EngineEventList ev(2);
    ev[0].frame = 5000;
    ev[1].frame = 20000;
    e.processEvents(ev, 64);
    EXPECT_EQ(ev[0].frame, 5000);
    EXPECT_EQ(ev[1].frame, 16383);
}

// A set value waits until applyPendingParameters copies it to the voices, so each check of a voice
// field needs that call first. getParameter needs no such call.
TEST(VaruziParameters, VoiceIndexesSetEveryVoiceAndAnswerFromVoiceZero) {
    Varuzi e;
    e.setupModules();
    e.setParameter(param::kFineTune, 0.75f);  // FineTune +50
    e.applyPendingParameters();
    for (int i = 0; i < Varuzi::kVoiceCount; ++i) EXPECT_EQ(e.voice(i).fineTune, 50.0f) << i;
    // Text is read in the parameter's own unit, so "2.5" means 2.5 seconds, while setParameter
    // takes a position in 0..1.
    e.setParameterFromText(param::kFDecay, "2.5");
    e.applyPendingParameters();
    for (int i = 0; i < Varuzi::kVoiceCount; ++i) EXPECT_EQ(e.voice(i).fDecay, 2.5f) << i;
    EXPECT_EQ(recordText(e, param::kFDecay), "2.50");
    e.voice(3).fineTune = -7.0f;  // answered from the value set, not from a voice
    EXPECT_NEAR(e.getParameter(param::kFineTune), 0.75f, 1e-6f);
}

TEST(VaruziParameters, ProgramTextRoundTripsAndReadsByPosition) {
    Varuzi a;
    a.setupModules();
    // One position per index, in index order. Each differs from the default in kTable, so an item
    // lost on the way through the text would show up as a difference.
    const float values[] = {0.2f, 0.9f, 0.3f, 0.0f, 0.7f, 0.25f, 0.5f, 0.6f, 0.9f, 0.3f, 0.4f, 0.8f, 0.1f,
                            0.5f, 0.6f, 0.7f, 0.2f, 0.4f, 1.0f, 1.0f, 0.3f, 0.6f, 0.5f, 1.0f, 0.2f, 1.0f,
                            0.3f, 0.8f, 0.1f, 0.6f, 0.9f, 0.7f, 0.1f, 1.0f, 0.4f, 0.35f, 0.65f,
                            0.45f, 0.15f, 0.55f, 0.25f, 0.85f, 0.6f,
                            0.5f, 0.25f, 0.8f, 0.3f, 0.7f, 0.6f, 1.0f, 0.25f};
    static_assert(sizeof values / sizeof values[0] == static_cast<size_t>(Varuzi::kParameterCount),
                  "one value per parameter");
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) a.setParameter(i, values[i]);
    const std::string text = programText(a);

    Varuzi b;
    b.setupModules();
    std::istringstream in(text);
    b.readParameters(in);
    EXPECT_EQ(programText(b), text) << "every value read back exactly";
    // The values answer at once; every voice takes them at the next block.
    EXPECT_EQ(b.voice(0).fDecay, 4.01f);
    b.applyPendingParameters();
    // Checks the last voice against the old default and then against the first voice, to show that
    // the new value reached both ends of the voice array.
    EXPECT_NE(b.voice(15).fDecay, 4.01f);
    EXPECT_EQ(b.voice(15).fDecay, b.voice(0).fDecay);
    // Feeds each normalised answer back into its own parameter. The result is compared through the
    // rounded display text, not the exact program text, so a last-bit difference from the 0..1
    // conversion does not count.
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) b.setParameter(i, b.getParameter(i));
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i)
        EXPECT_EQ(recordText(b, i), recordText(a, i)) << i;

    // Own items are matched by position, whatever their names.
    Varuzi c;
    c.setupModules();
    // The leading 9.9 is the version item. Polyphony is the name of another parameter, at index
    // 44, yet its 3 goes to Voices because it stands first among the own items.
    std::istringstream renamed("9.9;Polyphony=3;G=-20;X=0.5;Curve=0;");
    c.readParameters(renamed);
    EXPECT_EQ(recordText(c, param::kVoices), "3");
    EXPECT_EQ(recordText(c, param::kGain), "-20.00");
    EXPECT_EQ(recordText(c, param::kVeloDepth), "0.50");
    EXPECT_EQ(recordText(c, param::kVeloCurve), "0");
}

TEST(VaruziParameters, ShortAndOverlongTexts) {
    // Ends early: the remaining module values take their linear defaults; an
    // own item without "=" keeps the value text of the last own item.
    Varuzi e;
    e.setupModules();
    // The text stops at index 1. Gain, VeloDepth and VeloCurve all reuse the "4" from Voices, each
    // clamped to its own range, while the module values from index 4 on fall back to defaults.
    std::istringstream shortText("1.0;Voices=4;Gain");
    e.readParameters(shortText);
    EXPECT_EQ(recordText(e, param::kVoices), "4");
    EXPECT_EQ(recordText(e, param::kGain), "4.00");     // "Gain" has no "=": the text "4" stays
    EXPECT_EQ(recordText(e, param::kVeloDepth), "1.00");     // "4", clamped to 1
    EXPECT_EQ(recordText(e, param::kVeloCurve), "2");        // "4", clamped to 2
    // Linear placement differs from a fresh engine's value at the same position: Cutoff at 0.5
    // gives 2020 here but 1535.06 in kTable, and Release at 0.2 gives 0.20 instead of 0.13.
    EXPECT_EQ(recordText(e, param::kCutoff), "2020.00");  // Cutoff: 40 + 3960 * 0.5
    EXPECT_EQ(recordText(e, param::kRelease), "0.20");    // Release: 0.2 placed linearly

    Varuzi empty;
    empty.setupModules();
    std::istringstream nothing("");
    empty.readParameters(nothing);
    // No earlier own item exists whose text could be kept, so the default position 0.6 is used:
    // -40 + 46 * 0.6 = -12.4, where a fresh engine shows -8.81.
    EXPECT_EQ(recordText(empty, param::kGain), "-12.40");  // Gain's default placed linearly

    // An item longer than 254 characters is cut there and every later item reads empty.
    Varuzi l;
    l.setupModules();
    // The Gain item is 306 characters long, "Gain=3" plus 300 zeros, so it passes the limit while
    // Voices before it is still read normally.
    std::string text = "1.0;Voices=2;Gain=3" + std::string(300, '0') + ";VeloDepth=1;VeloCurve=0;7;";
    std::istringstream longText(text);
    l.readParameters(longText);
    EXPECT_EQ(recordText(l, param::kVoices), "2");
    EXPECT_EQ(recordText(l, param::kGain), "6.00");  // "3000...", clamped
    EXPECT_EQ(recordText(l, param::kVeloDepth), "1.00") << "keeps the previous own value text, clamped";
    // The text holds 7 at this position, so a 0 shows that nothing after the cut was read.
    EXPECT_EQ(recordText(l, param::kCoarse), "0");      // Coarse: empty, linear default 0

    // A version item longer than 30 characters ends the text as well.
    Varuzi v;
    v.setupModules();
    std::istringstream longVersion(std::string(40, '1') + ";Voices=3;");
    v.readParameters(longVersion);
    EXPECT_EQ(recordText(v, param::kVoices), "16");  // empty text: linear default of 1.0
    // Small ranges keep their value through the text (HGain's range is 0..0.05).
    Varuzi source;
    source.setupModules();
    // The display text would round this value to two decimals. Reading it back to the same float
    // in the voices depends on the program text carrying all its digits.
    source.setParameter(param::kHGain, 0.868f);
    Varuzi h;
    h.setupModules();
    std::istringstream hgain(programText(source));
    h.readParameters(hgain);
    // Both engines must apply their pending values before the voice fields can be compared.
    h.applyPendingParameters();
    source.applyPendingParameters();
    EXPECT_EQ(h.voice(0).hGain, source.voice(0).hGain);
    EXPECT_NEAR(h.getParameter(param::kHGain), 0.868f, 1e-6f);
}

TEST(VaruziParameters, ProgramTextIgnoresTheStreamLocale) {
    Varuzi e;
    e.setupModules();
    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it with the last locale that uses it, so
    // the new needs no matching delete.
    out.imbue(std::locale(std::locale::classic(), new CommaPunct));
    e.writeParameters(out);
    EXPECT_EQ(out.str(), kFreshText);
    std::istringstream in("1.0;Voices=8;Gain=-3.5;VeloDepth=0.25;VeloCurve=1;");
    // A reader that followed this locale would stop at the point in -3.5 and take -3, which would
    // show as -3.00.
    in.imbue(std::locale(std::locale::classic(), new CommaPunct));
    e.readParameters(in);
    EXPECT_EQ(recordText(e, param::kGain), "-3.50");
}
