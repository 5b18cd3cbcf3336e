#pragma once
#include <filesystem>
#include <random>
#include <string>

#include "platform/Directory.h"

namespace programs_test {

/// A fresh folder under the system's temporary folder, removed with its
/// contents when the fixture goes.
class TempFolder {
public:
    TempFolder() {
        std::random_device device;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = base / ("tolvane-programs-" + std::to_string(device()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
                break;
            }
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder in the platform's own notation (no trailing separator).
    std::string path() const { return path_.make_preferred().string(); }
    /// A path inside the folder.
    std::string file(const std::string& name) const { return path() + platform::kPathSeparator + name; }

private:
    mutable std::filesystem::path path_;
};

inline std::string readAll(const std::string& path) {
    std::string bytes;
    platform::readFile(path, 64u << 20, bytes);
    return bytes;
}

inline bool writeAll(const std::string& path, const std::string& bytes) {
    return platform::writeFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace programs_test

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/PellinBase.h"
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"
#include "support/Inspectable.h"

namespace programs_test {

/// An engine with plain values and the item format of the instrument's
/// program text ("1.0;" then one value per parameter, each ended by ";",
/// items read with a length limit and by position).
class FakeEngine : public PellinBase {
public:
    static constexpr int32_t kParameters = 37;

    FakeEngine() : values(kParameters, 0.5f) {}

    void setParameter(int32_t index, float value) override {
        if (index >= 0 && index < kParameters) values[static_cast<size_t>(index)] = value;
        ++setCalls;
    }
    float getParameter(int32_t index) override {
        return (index >= 0 && index < kParameters) ? values[static_cast<size_t>(index)] : 0.0f;
    }
    void writeParameters(std::ostream& stream) override { writeParameters(stream, values); }
    void writeParameters(std::ostream& stream, const std::vector<float>& stored) override {
        stream << "1.0;";
        char text[32];
        for (float v : stored) {
            std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
            stream << text << ';';
        }
    }
    void readParameters(std::istream& stream) override { readParameters(stream, values); }
    bool readParameters(std::istream& stream, std::vector<float>& stored) override {
        char item[256];
        stream.getline(item, 31, ';');
        for (float& v : stored) {
            item[0] = 0;
            stream.getline(item, 255, ';');
            v = item[0] ? static_cast<float>(std::atof(item)) : 0.5f;
        }
        return true;
    }
    const std::string& getMidiLearnKey(int32_t) override {
        static const std::string key = "Tolvane::Tolvane";
        return key;
    }
    int32_t getModuleFirstParameter(int32_t) override { return 4; }
    int32_t getModuleLastParameter(int32_t) override { return 16; }
    int32_t getModuleClipboardSlot(int32_t) override { return 0; }

    std::vector<float> values;
    int setCalls = 0;
};

/// Keeps the process-wide folders and identity of a test to itself: they are
/// set to a temporary plug-in folder on entry and put back on exit.
class GlobalsScope {
public:
    explicit GlobalsScope(const std::string& pluginFolder) : saved_(snapshot()) {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = pluginFolder;
        g.skinsFolder = pluginFolder + platform::kPathSeparator + "skins" + platform::kPathSeparator;
        g.midiLearnFile.clear();  // no default MIDI-learn file unless a test sets one
        g.registryKey.clear();    // no settings written unless a test sets a key
        g.programFolder = pluginFolder + platform::kPathSeparator + "programs";
        g.midiLearnFolder = pluginFolder;
        g.uniqueId = ('T' << 24) | ('q' << 16) | ('v' << 8) | 'l';
        g.productName = "Tolvane";
        g.programClipboard.reset();
        g.moduleClipboard.clear();
        g.midiLearnMap.reset();
    }
    ~GlobalsScope() {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = saved_.pluginFolder;
        g.skinsFolder = saved_.skinsFolder;
        g.midiLearnFile = saved_.midiLearnFile;
        g.registryKey = saved_.registryKey;
        g.programFolder = saved_.programFolder;
        g.midiLearnFolder = saved_.midiLearnFolder;
        g.skinPath = saved_.skinPath;
        g.skinList = saved_.skinList;
        g.skinIndex = saved_.skinIndex;
        g.uniqueId = saved_.uniqueId;
        g.productName = saved_.productName;
        g.programClipboard.reset();
        g.moduleClipboard.clear();
        g.midiLearnMap.reset();
    }
    GlobalsScope(const GlobalsScope&) = delete;
    GlobalsScope& operator=(const GlobalsScope&) = delete;

private:
    struct Saved {
        std::string pluginFolder, skinsFolder, midiLearnFile, registryKey, programFolder, midiLearnFolder, skinPath,
            productName;
        std::vector<std::string> skinList;
        int32_t skinIndex = 0;
        int32_t uniqueId = 0;
    };
    static Saved snapshot() {
        const PluginGlobals& g = pluginGlobals();
        return {g.pluginFolder, g.skinsFolder, g.midiLearnFile, g.registryKey, g.programFolder, g.midiLearnFolder,
                g.skinPath,     g.productName, g.skinList,      g.skinIndex,   g.uniqueId};
    }
    Saved saved_;
};

/// A plug-in shell driving a FakeEngine, started like the product starts it.
class ShellUnderTest : public Inspectable<VSTPellinBase> {
public:
    ShellUnderTest() : Inspectable<VSTPellinBase>(nullptr, 64, FakeEngine::kParameters) {
        engine = &fake;
        fake.setMidiLearnMap(&pluginGlobals().midiLearnMap);
        initialise();
    }
    ~ShellUnderTest() override { engine = nullptr; }

    FakeEngine fake;
};

}  // namespace programs_test
