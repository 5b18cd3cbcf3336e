// The engine's editor page: the modules' panels followed by the engine's own
// elements. The engine has no module pages.
#include "instrument/GuiPanels.h"
#include "instrument/Varuzi.h"

GuiDescription* Varuzi::getGuiDescription(int32_t page) {
    guiList.clear();
    if (page != 0) return &guiList;

    GuiDescription panel;
    guipanels::buildPianoVoicePanel(panel);
    guipanels::appendPanel(guiList, panel);
    guipanels::buildTremoloPanel(panel);
    guipanels::appendPanel(guiList, panel);
    guipanels::buildFilterPanel(panel);
    guipanels::appendPanel(guiList, panel);
    guipanels::buildEqualiserPanel(panel);
    guipanels::appendPanel(guiList, panel);
    guipanels::buildEnginePanel(panel, "Tolvane", versionText());
    guipanels::appendPanel(guiList, panel);
    return &guiList;
}
