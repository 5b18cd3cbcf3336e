// The engine's editor pages: the main page (the modules' panels followed by
// the engine's own elements) and, once parameters have been appended to the
// table, a second page with them. The engine has no module pages.
#include "instrument/GuiPanels.h"
#include "instrument/Varuzi.h"

static_assert(guipanels::kMainPageParameters <= param::kParameterCount, "the main page shows the first rows");

GuiDescription* Varuzi::getGuiDescription(int32_t page) {
    guiList.clear();
    constexpr bool hasMorePage = param::kParameterCount > guipanels::kMainPageParameters;
    GuiDescription panel;
    if (page == kGuiMainPage) {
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
        if (hasMorePage) guiList.push_back(guipanels::pageTab(kGuiMorePage, "more"));
    } else if (page == kGuiMorePage && hasMorePage) {
        guipanels::buildMorePanel(panel, guipanels::kMainPageParameters, param::kParameterCount - 1);
        guipanels::appendPanel(guiList, panel);
        guipanels::buildHeaderPanel(panel, "Tolvane", versionText());
        guipanels::appendPanel(guiList, panel);
        guiList.push_back(guipanels::pageTab(kGuiMainPage, "main"));
    }
    return &guiList;
}
