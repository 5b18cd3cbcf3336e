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
#include "engine/ParameterTable.h"

namespace guipanels {

/// Number of elements each builder produces.
constexpr int kPianoVoiceElements = 31;
constexpr int kLfoElements = 8;
constexpr int kTremoloElements = 15;
constexpr int kFilterElements = 20;
constexpr int kEqualiserElements = 4;
constexpr int kEngineElements = 19;
/// The header that every page of the editor shows: the about box, the
/// program controls and the three menus (the last elements of the engine's).
constexpr int kHeaderElements = 10;

/// The parameters the main page shows: the instrument's first 37. Rows
/// appended after them are shown on the second page (kGuiMorePage), laid out
/// from the table.
constexpr int32_t kMainPageParameters = 37;

// Controls are tagged with the identities of the parameters they show; menus
// list the parameter's value names.

/// The piano-voice panel. Its parameter controls carry the normalised default
/// of their parameter; labels and titles carry 0.
void buildPianoVoicePanel(GuiDescription& out);

/// The panel of one oscillator (the tremolo's or the filter's).
void buildLfoPanel(GuiDescription& out, const param::LfoIds& lfo);

/// The tremolo panel: its oscillator's panel, unchanged, then the tremolo's
/// own rows.
void buildTremoloPanel(GuiDescription& out);

/// The filter panel: its oscillator's panel moved to the filter's positions,
/// then the filter's own rows.
void buildFilterPanel(GuiDescription& out);

/// The equaliser panel.
void buildEqualiserPanel(GuiDescription& out);

/// The engine's own elements: its four parameters, the about box, the
/// program controls and the three menus.
void buildEnginePanel(GuiDescription& out, const std::string& productName, const std::string& versionText);

/// The header every page shows (the engine panel's last kHeaderElements
/// elements).
void buildHeaderPanel(GuiDescription& out, const std::string& productName, const std::string& versionText);

/// The tab in the header that switches the main page to `page`.
GuiElement pageTab(int32_t page, const char* caption);

/// Controls for the parameters first..last (inclusive, table order), laid
/// out in the panels of the editor's background: a knob for a continuous
/// parameter, a menu for one with value names, a number field for a whole
/// number; each with a label under it and a title over each module's group.
/// Returns the number of parameters that did not fit (0 when all did).
int32_t buildMorePanel(GuiDescription& out, int32_t first, int32_t last);

/// Appends `source` to `out`, element by element.
void appendPanel(GuiDescription& out, const GuiDescription& source);

}  // namespace guipanels
