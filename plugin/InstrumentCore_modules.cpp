// Copy, Paste and Undo of one module's settings.
#include <algorithm>
#include <vector>

#include "engine/PellinBase.h"
#include "plugin/GuardedCall.h"
#include "plugin/InstrumentCore.h"
#include "plugin/PluginGlobals.h"

namespace {

/// The module's parameters in clipboard order: its first run, from first up
/// to, not including, the engine's "last" index (that index itself is not
/// part of it), then the module's rows appended to the table later. A
/// clipboard entry is these values in this order, so an entry of the run
/// alone (copied before rows were appended) still pastes into the run.
struct ModuleRange {
    std::vector<int32_t> indexes;
    size_t slot = 0;
};

ModuleRange moduleRange(PellinBase& engine, int32_t module, int32_t parameterCount) {
    ModuleRange range;
    const int32_t first = engine.getModuleFirstParameter(module);
    const int32_t end = engine.getModuleLastParameter(module);
    for (int32_t i = first; i < end; ++i) range.indexes.push_back(i);
    for (int32_t i = std::max(end, first); i < parameterCount; ++i)
        if (engine.isModuleAppendedParameter(module, i)) range.indexes.push_back(i);
    const int32_t slot = engine.getModuleClipboardSlot(module);
    range.slot = slot > 0 ? static_cast<size_t>(slot) : 0;
    return range;
}

}  // namespace

// The editor has installed the fault translator before it calls these.
void InstrumentCore::copyModule(int32_t module) {
    guardedCall(
        enabled, "VSTPellinBase::copyModule",
        [&] {
            if (!engine) return;
            const ModuleRange range = moduleRange(*engine, module, getNumParams());
            std::vector<float>& entry = pluginGlobals().moduleClipboard.entry(range.slot);
            if (module == -1) return;
            entry.clear();
            for (int32_t i : range.indexes) entry.push_back(parameterValue(i));
        },
        FaultTranslation::inherit);
}

void InstrumentCore::pasteModule(int32_t module) {
    guardedCall(
        enabled, "VSTPellinBase::pasteModule",
        [&] {
            if (!engine) return;
            const ModuleRange range = moduleRange(*engine, module, getNumParams());
            std::vector<float> current;
            for (int32_t i : range.indexes) current.push_back(parameterValue(i));
            moduleUndoStacks.stack(range.slot).push(std::move(current));
            // A copy: setParameterValue below may not disturb the shared entry. An
            // entry longer than this module (another module kind on the same
            // slot) stops at the module's end instead of overwriting its neighbours.
            const std::vector<float> values = pluginGlobals().moduleClipboard.entry(range.slot);
            const size_t count = std::min(values.size(), range.indexes.size());
            for (size_t k = 0; k < count; ++k) setParameterValue(range.indexes[k], values[k], ParameterSource::user);
        },
        FaultTranslation::inherit);
}

void InstrumentCore::undoModule(int32_t module) {
    guardedCall(
        enabled, "VSTPellinBase::undoModule",
        [&] {
            if (!engine) return;
            const ModuleRange range = moduleRange(*engine, module, getNumParams());
            std::vector<float> values;
            if (!moduleUndoStacks.stack(range.slot).pop(values)) return;
            const size_t count = std::min(values.size(), range.indexes.size());
            for (size_t k = 0; k < count; ++k) setParameterValue(range.indexes[k], values[k], ParameterSource::user);
        },
        FaultTranslation::inherit);
}
