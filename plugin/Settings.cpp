#include "plugin/Settings.h"

#include <algorithm>

#include "platform/Directory.h"
#include "platform/Os.h"

PathConvention nativePathConvention() {
    return {platform::kPathSeparator, platform::kPathsIgnoreCase};
}

std::string lowerCaseAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

namespace {
/// The folder `path` is in ("" when it names none); Windows also takes "/" between folders.
std::string parentOf(const std::string& path, const PathConvention& convention) {
    const size_t at = convention.separator == '\\' ? path.find_last_of("\\/") : path.find_last_of('/');
    return at == std::string::npos || at == 0 ? std::string() : path.substr(0, at);
}
}  // namespace

PluginFolders derivePluginFolders(const std::string& libraryPath, const std::string& productName,
                                  const PathConvention& convention) {
    PluginFolders folders;
    if (libraryPath.empty()) return folders;
    const std::string path = convention.lowerCase ? platform::lowerCasePath(libraryPath) : libraryPath;
    folders.pluginFolder = parentOf(path, convention);
    if (folders.pluginFolder.empty()) return folders;
    // A library inside a VST3 bundle (Name.vst3/Contents/<arch>/) keeps its
    // files in the bundle's Contents/Resources.
    const std::string contents = parentOf(folders.pluginFolder, convention);
    const std::string bundle = parentOf(contents, convention);
    const std::string contentsName = contents.substr(std::min(contents.size(), bundle.size() + 1));
    if (!bundle.empty() && lowerCaseAscii(contentsName) == "contents" && bundle.size() > 5 &&
        lowerCaseAscii(bundle.substr(bundle.size() - 5)) == ".vst3")
        folders.pluginFolder = contents + convention.separator + (convention.lowerCase ? "resources" : "Resources");
    const std::string base = folders.pluginFolder + convention.separator;
    folders.skinsFolder = base + "skins" + convention.separator;
    folders.midiLearnFile = base + lowerCaseAscii(productName) + ".mcc";
    if (convention.lowerCase) folders.midiLearnFile = lowerCaseAscii(folders.midiLearnFile);
    folders.programFolder = base + "programs";
    return folders;
}
