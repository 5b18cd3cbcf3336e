#include "plugin/Settings.h"

#include "platform/Directory.h"
#include "platform/Os.h"

PathConvention nativePathConvention() {
    return {platform::kPathSeparator, platform::kPathsIgnoreCase, platform::kLibraryExtension};
}

std::string lowerCaseAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

PluginFolders derivePluginFolders(const std::string& libraryPath, const std::string& productName,
                                  const PathConvention& convention) {
    PluginFolders folders;
    if (libraryPath.empty()) return folders;
    const std::string path = convention.lowerCase ? lowerCaseAscii(libraryPath) : libraryPath;
    const std::string pattern =
        std::string(1, convention.separator) + lowerCaseAscii(productName) + convention.libraryExtension;
    const size_t at = path.find(pattern);
    folders.pluginFolder = at == std::string::npos ? path : path.substr(0, at);
    const std::string base = folders.pluginFolder + convention.separator;
    folders.skinsFolder = base + "skins" + convention.separator;
    folders.midiLearnFile = base + lowerCaseAscii(productName) + ".mcc";
    if (convention.lowerCase) folders.midiLearnFile = lowerCaseAscii(folders.midiLearnFile);
    folders.programFolder = base + "programs";
    return folders;
}
