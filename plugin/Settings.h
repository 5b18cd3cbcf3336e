#pragma once
#include <string>

/// How the plug-in's folders are spelled on one platform.
struct PathConvention {
    char separator;                ///< "\" on Windows, "/" on Linux
    bool lowerCase;                ///< Windows paths are compared lower-cased; Linux paths never are
};

/// This build's convention.
PathConvention nativePathConvention();

/// The folders derived from the library's own path.
struct PluginFolders {
    std::string pluginFolder;   ///< no trailing separator; empty if the library path was empty
    std::string skinsFolder;    ///< plug-in folder, separator, "skins", separator
    std::string midiLearnFile;  ///< plug-in folder, separator, lower-case product name, ".mcc"
    std::string programFolder;  ///< the default program folder: plug-in folder, separator, "programs"
};

/// From "C:\Plugins\Tolvane.dll": c:\plugins, c:\plugins\skins\, c:\plugins\tolvane.mcc
/// and c:\plugins\programs. The plug-in folder is the (lower-cased, on
/// Windows) path before its last separator, whatever the library file is
/// called (a renamed "tolvane_x64.dll" or "Tolvane.so" finds its programs and
/// skins as well); a path without a folder gives none (all empty). A library
/// in a VST3 bundle (Tolvane.vst3/Contents/x86_64-linux/Tolvane.so) has the
/// bundle's Contents/Resources as its plug-in folder.
PluginFolders derivePluginFolders(const std::string& libraryPath, const std::string& productName,
                                  const PathConvention& convention);

/// Lower-cases ASCII letters (the C library's lower-casing in the "C" locale).
std::string lowerCaseAscii(std::string text);
