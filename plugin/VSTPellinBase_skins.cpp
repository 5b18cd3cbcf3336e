// The skin list and the current skin.
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"

void VSTPellinBase::findSkins() {}

const std::vector<std::string>& VSTPellinBase::getSkinList() { return pluginGlobals().skinList; }

void VSTPellinBase::setSkinIndex(int32_t index) {
    PluginGlobals& g = pluginGlobals();
    if (index < 0 || static_cast<size_t>(index) >= g.skinList.size()) return;
    g.skinIndex = index;
    g.skinPath = g.skinList[static_cast<size_t>(index)];
}

int32_t VSTPellinBase::getSkinIndex() { return pluginGlobals().skinIndex; }
