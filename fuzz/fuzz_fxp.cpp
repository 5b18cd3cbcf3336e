// libFuzzer target: fxp and fxb file images through the header readers and,
// when a header passes, the chunk they hold through a plug-in with the
// instrument engine.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "instrument/Varuzi.h"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"
#include "plugin/VSTPellinBase.h"

namespace {

class FuzzPlugin : public VSTPellinBase {
public:
    FuzzPlugin() : VSTPellinBase(nullptr, 64, Varuzi::kParameterCount) {
        engine = &instrument;
        instrument.setTempoSource(&tempoChanged, &tempo);
        initialise();
    }
    Varuzi instrument;
};

FuzzPlugin& plugin() {
    // No folder beside the library and no settings key: nothing is read from
    // or written to the user's files. Never destroyed.
    PluginGlobals& g = pluginGlobals();
    g.pluginFolder = "/nonexistent-tolvane-fuzz";
    g.registryKey.clear();
    g.midiLearnFile.clear();
    g.uniqueId = programfile::fourCharacterCode("Tqvl");
    static FuzzPlugin* instance = new FuzzPlugin;
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t id = programfile::fourCharacterCode("Tqvl");
    std::string chunk;
    if (programfile::readProgramFile(data, size, id, chunk) == programfile::ReadStatus::ok) {
        std::istringstream stream(chunk);
        plugin().readChunk(stream, static_cast<int32_t>(chunk.size()), true);
    }
    chunk.clear();
    if (programfile::readBankFile(data, size, id, chunk) == programfile::ReadStatus::ok) {
        plugin().setChunk(&chunk[0], static_cast<VstInt32>(chunk.size()), false);
    }
    return 0;
}
