// Copy, Paste and Undo of one module's settings.
#include <algorithm>
#include <vector>

#include "engine/PellinBase.h"
#include "plugin/GuardedCall.h"
#include "plugin/InstrumentCore.h"
#include "plugin/PluginGlobals.h"

namespace {

/// The module's parameters run from first up to, not including, end (the
/// engine's "last" index itself is not part of the range).
struct ModuleRange {
    int32_t first = 0;
    int32_t end = 0;
    size_t slot = 0;
};

ModuleRange moduleRange(PellinBase& engine, int32_t module) {
    ModuleRange range;
    range.first = engine.getModuleFirstParameter(module);
    range.end = engine.getModuleLastParameter(module);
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
            const ModuleRange range = moduleRange(*engine, module);
            std::vector<float>& entry = pluginGlobals().moduleClipboard.entry(range.slot);
            if (module == -1) return;
            entry.clear();
            for (int32_t i = range.first; i < range.end; ++i) entry.push_back(parameterValue(i));
        },
        FaultTranslation::inherit);
}

void InstrumentCore::pasteModule(int32_t module) {
    guardedCall(
        enabled, "VSTPellinBase::pasteModule",
        [&] {
            if (!engine) return;
            const ModuleRange range = moduleRange(*engine, module);
            std::vector<float> current;
            for (int32_t i = range.first; i < range.end; ++i) current.push_back(parameterValue(i));
            moduleUndoStacks.stack(range.slot).push(std::move(current));
            // A copy: setParameterValue below may not disturb the shared entry. An
            // entry longer than this module (another module kind on the same
            // slot) stops at the module's end instead of overwriting its neighbours.
            const std::vector<float> values = pluginGlobals().moduleClipboard.entry(range.slot);
            const size_t count = std::min(values.size(), static_cast<size_t>(std::max(range.end - range.first, 0)));
            for (size_t k = 0; k < count; ++k) setParameterValue(range.first + static_cast<int32_t>(k), values[k], ParameterSource::user);
        },
        FaultTranslation::inherit);
}

void InstrumentCore::undoModule(int32_t module) {
    guardedCall(
        enabled, "VSTPellinBase::undoModule",
        [&] {
            if (!engine) return;
            const ModuleRange range = moduleRange(*engine, module);
            std::vector<float> values;
            if (!moduleUndoStacks.stack(range.slot).pop(values)) return;
            for (size_t k = 0; k < values.size(); ++k) setParameterValue(range.first + static_cast<int32_t>(k), values[k], ParameterSource::user);
        },
        FaultTranslation::inherit);
}
