#pragma once
// The element lists of the instrument's editor page. Each module of the
// instrument describes its own panel; the engine joins the panels and adds its
// own elements (Varuzi::getGuiDescription).
//
// Every builder empties its list first and then appends its elements in a
// fixed order, so building twice never duplicates anything.

#include <cstdint>
#include <string>

#include "engine/GuiDescription.h"
#include "engine/Parameter.h"

namespace guipanels {

/// Number of elements each builder produces.
constexpr int kPianoVoiceElements = 31;
constexpr int kLfoElements = 8;
constexpr int kTremoloElements = 15;
constexpr int kFilterElements = 20;
constexpr int kEqualiserElements = 4;
constexpr int kEngineElements = 19;

/// The 31 names of the oscillator's `Sync` menu; entry k is Sync value k.
extern const char* const kSyncNames[31];

/// The piano-voice panel (13 parameters from `voiceParameters.firstIndex()`).
/// Its parameter controls carry the normalised default of their record in
/// `voiceParameters`; labels and titles carry 0.
void buildPianoVoicePanel(GuiDescription& out, const ParameterSet& voiceParameters);

/// The oscillator panel of an Lfo whose parameters Speed, Sync, Wave and
/// WheelSpeed are first..first + 3.
void buildLfoPanel(GuiDescription& out, int32_t first);

/// The tremolo panel: its oscillator's panel (parameters from lfoFirst),
/// unchanged, then the tremolo's own rows (parameters from first).
void buildTremoloPanel(GuiDescription& out, int32_t first, int32_t lfoFirst);

/// The filter panel: its oscillator's panel moved to the filter's positions,
/// then the filter's own rows (parameters from first).
void buildFilterPanel(GuiDescription& out, int32_t first, int32_t lfoFirst);

/// The equaliser panel (two parameters from first).
void buildEqualiserPanel(GuiDescription& out, int32_t first);

/// The engine's own elements: its four parameters from firstOwnParameter, the
/// about box, the program controls and the three menus.
void buildEnginePanel(GuiDescription& out, int32_t firstOwnParameter, const std::string& productName,
                      const std::string& versionText);

/// Appends `source` to `out`, element by element.
void appendPanel(GuiDescription& out, const GuiDescription& source);

}  // namespace guipanels
