// The skin list and the current skin (process-wide, shared by all instances).
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"
#include "skins/SkinLoader.h"

void VSTPellinBase::findSkins() {
    PluginGlobals& g = pluginGlobals();
    if (g.skinsFolder.empty()) return;
    ::findSkins(g.skinsFolder, g.skinList);
}

const std::vector<std::string>& VSTPellinBase::getSkinList() { return pluginGlobals().skinList; }

void VSTPellinBase::setSkinIndex(int32_t index) {
    // An index outside the list (a stale menu entry) leaves the choice as it is.
    PluginGlobals& g = pluginGlobals();
    if (index < 0 || static_cast<size_t>(index) >= g.skinList.size()) return;
    g.skinIndex = index;
    g.skinPath = g.skinList[static_cast<size_t>(index)];
}

int32_t VSTPellinBase::getSkinIndex() { return pluginGlobals().skinIndex; }
