// libFuzzer target: the LV2 plug-in's state value from a host, restored
// through the state reader and saved again; and the same bytes read as the
// fields of the text pieces the plug-in and its user interface send each
// other (offset, total, program, bytes), collected as each side collects them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "engine/Parameter.h"
#include "plugin/PluginGlobals.h"
#include "lv2/Lv2Protocol.h"
#include "tolvane/TolvaneLv2.h"

namespace {

/// Made once, never destroyed, with no folder beside the library and no
/// settings key, so nothing is read from or written to the user's files.
TolvaneLv2& instrument() {
    static TolvaneLv2* plugin = [] {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = "/nonexistent-tolvane-fuzz";
        g.registryKey.clear();
        g.midiLearnFile.clear();
        return new TolvaneLv2();
    }();
    return *plugin;
}

}  // namespace

/// Each 12 bytes (offset, total, program) and the next byte (a length) make
/// a piece of the bytes that follow, written as the protocol's object and
/// read back through its reader into one collection.
void collectPieces(const uint8_t* data, size_t size) {
    using namespace lv2protocol;
    static lv2protocol::TextAssembly text;
    static std::map<std::string, LV2_URID> ids;
    static LV2_URID_Map map{nullptr, [](LV2_URID_Map_Handle, const char* uri) -> LV2_URID {
                                return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                            }};
    static const lv2protocol::Urids urids = [] {
        lv2protocol::Urids u{};
        u.map(map);
        return u;
    }();
    alignas(8) static uint8_t buffer[kPieceBytes + 512];
    text.clear();
    while (size >= 13) {
        uint32_t fields[3];
        std::memcpy(fields, data, sizeof fields);
        const size_t length = std::min<size_t>(data[12], size - 13);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        const Piece written{fields[0], fields[1], static_cast<int32_t>(fields[2]),
                            reinterpret_cast<const char*>(data + 13), static_cast<uint32_t>(length)};
        if (!forgePiece(&forge, urids, urids.statePiece, written)) __builtin_trap();
        Piece piece;
        if (readPiece(urids, reinterpret_cast<const LV2_Atom_Object*>(buffer), piece)) {
            if (piece.total > kMaxTextBytes || piece.size > piece.total - piece.offset) __builtin_trap();
            text.take(piece);
            if (text.size() > kMaxTextBytes || (text.complete() && text.size() != piece.total)) __builtin_trap();
        }
        data += 13 + length;
        size -= 13 + length;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TolvaneLv2& p = instrument();
    collectPieces(data, size);
    p.restoreStateText(reinterpret_cast<const char*>(data), size);
    // Every value stays inside its row's range.
    for (int32_t i = 0; i < p.getNumParams(); ++i) {
        const Parameter* record = p.getParameterRecord(i);
        const float v = p.parameterValue(i);
        if (!record || !(v >= 0.0f && v <= 1.0f)) __builtin_trap();
    }
    // What was saved is read back as it was.
    const std::string saved = std::string(TolvaneLv2::kStateHeader) + p.saveChunk(false);
    if (!p.restoreStateText(saved.data(), saved.size())) __builtin_trap();
    if (std::string(TolvaneLv2::kStateHeader) + p.saveChunk(false) != saved) __builtin_trap();
    return 0;
}
