// Folders beside the library and the three per-user settings.
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"

bool VSTPellinBase::deriveFolders() { return false; }

// These four return references into the process-wide globals, not copies: a caller that must keep
// a value across a later change of folder or skin has to copy it.
const std::string& VSTPellinBase::getPluginFolder() { return pluginGlobals().pluginFolder; }
const std::string& VSTPellinBase::getSkinPath() { return pluginGlobals().skinPath; }
const std::string& VSTPellinBase::getProgramFolder() { return pluginGlobals().programFolder; }
const std::string& VSTPellinBase::getMidiLearnFolder() { return pluginGlobals().midiLearnFolder; }

void VSTPellinBase::loadSettings() {}
void VSTPellinBase::saveSettings() {}
