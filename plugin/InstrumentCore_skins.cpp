// The skin list and the current skin (process-wide, shared by all instances).
#include "plugin/InstrumentCore.h"
#include "plugin/PluginGlobals.h"
#include "skins/SkinLoader.h"

void InstrumentCore::findSkins() {
    PluginGlobals& g = pluginGlobals();
    if (g.skinsFolder.empty()) return;
    ::findSkins(g.skinsFolder, g.skinList);
}

const std::vector<std::string>& InstrumentCore::getSkinList() { return pluginGlobals().skinList; }

void InstrumentCore::setSkinIndex(int32_t index) {
    // An index outside the list (a stale menu entry) leaves the choice as it is.
    PluginGlobals& g = pluginGlobals();
    if (index < 0 || static_cast<size_t>(index) >= g.skinList.size()) return;
    g.skinIndex = index;
    g.skinPath = g.skinList[static_cast<size_t>(index)];
}

int32_t InstrumentCore::getSkinIndex() { return pluginGlobals().skinIndex; }
