// The engine's editor page: the modules' panels followed by the engine's own
// elements. The engine has no module pages.
#include "instrument/GuiPanels.h"
#include "instrument/Varuzi.h"

GuiDescription* Varuzi::getGuiDescription(int32_t page) {
    guiList.clear();
    if (page != 0) return &guiList;

    GuiDescription panel;
    guipanels::buildPianoVoicePanel(panel, voices[0].parameters());
    guipanels::appendPanel(guiList, panel);
    guipanels::buildTremoloPanel(panel, tremolo.parameters().firstIndex(), tremolo.lfo().parameters().firstIndex());
    guipanels::appendPanel(guiList, panel);
    guipanels::buildFilterPanel(panel, filter.parameters().firstIndex(), filter.lfo().parameters().firstIndex());
    guipanels::appendPanel(guiList, panel);
    guipanels::buildEqualiserPanel(panel, equaliser.parameters().firstIndex());
    guipanels::appendPanel(guiList, panel);
    guipanels::buildEnginePanel(panel, firstOwnParameter, "Tolvane", versionText());
    guipanels::appendPanel(guiList, panel);
    return &guiList;
}
