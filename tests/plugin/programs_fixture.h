#pragma once
#include <filesystem>
#include <random>
#include <string>

#include "platform/Directory.h"
#include "support/GlobalsScope.h"
#include "support/TempFolder.h"

namespace programs_test {

using testsupport::TempFolder;

// Reads with a limit of 64 MiB. The caller gets the bytes but not the outcome of the read, so
// tests check the contents.
inline std::string readAll(const std::string& path) {
    std::string bytes;
    platform::readFile(path, 64u << 20, bytes);
    return bytes;
}

inline bool writeAll(const std::string& path, const std::string& bytes) {
    return platform::writeFileAtomically(path, bytes.data(), bytes.size());
}

/// A plug-in's chunk (a bank, or the current program with `preset`), as bytes.
template <class Plugin>
std::string chunk(Plugin& plugin, bool preset) {
    void* data = nullptr;
    const auto size = plugin.getChunk(&data, preset);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

/// Hands `text` to the plug-in as a chunk, with no terminator after the data.
template <class Plugin>
auto give(Plugin& plugin, const std::string& text, bool preset) {
    std::string bytes(text);
    return plugin.setChunk(bytes.data(), static_cast<decltype(plugin.getChunk(nullptr, preset))>(bytes.size()), preset);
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
#include "support/OpenShell.h"

namespace programs_test {

/// An engine with plain values and the item format of the instrument's
/// program text ("1.0;" then one value per parameter, each ended by ";",
/// items read with a length limit and by position).
class FakeEngine : public PellinBase {
public:
    static constexpr int32_t kParameters = 37;

    FakeEngine() : values(kParameters, 0.5f) {}

    // An index out of range changes no value but still counts as a call.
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
            // Four decimals round by at most 0.00005, which is the tolerance the tests use after a
            // trip through text.
            std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
            stream << text << ';';
        }
    }
    void readParameters(std::istream& stream) override { readParameters(stream, values); }
    bool readParameters(std::istream& stream, std::vector<float>& stored) override {
        char item[256];
        // Skips the version item.
        stream.getline(item, 31, ';');
        // An empty or missing item becomes 0.5. An item of more than 254 characters puts the
        // stream in a failed state, so the items after it become 0.5 too. The result is true even
        // then, and only the stream's state shows the failure.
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

using testsupport::GlobalsScope;

/// A plug-in shell driving a FakeEngine, started like the product starts it.
class ShellUnderTest : public OpenShell<VSTPellinBase> {
public:
    ShellUnderTest() : OpenShell<VSTPellinBase>(nullptr, 64, FakeEngine::kParameters) {
        // The engine and its map are connected before initialise() runs. `fake` is a member and is
        // built after the base class, so this happens in the body.
        engine = &fake;
        fake.setMidiLearnMap(&pluginGlobals().midiLearnMap);
        initialise();
    }
    // `fake` is destroyed before the base class, whose destructor would otherwise find a pointer
    // to a dead object.
    ~ShellUnderTest() override { engine = nullptr; }

    FakeEngine fake;
};

}  // namespace programs_test
