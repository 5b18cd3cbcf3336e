// Programs and banks: chunks, program and bank files, the program clipboard.
#include <sstream>

#include "engine/PellinBase.h"
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"

void VSTPellinBase::resizePrograms(int32_t programCount, int32_t parameterCount) {
    programs.resize(static_cast<size_t>(programCount > 0 ? programCount : 0));
    for (ProgramSlot& slot : programs) slot.values.resize(static_cast<size_t>(parameterCount > 0 ? parameterCount : 0), 0.0f);
}

int32_t VSTPellinBase::writeChunk(std::ostream& stream, bool isPreset) {
    if (isPreset) {
        if (const ProgramSlot* slot = currentSlot()) stream << slot->name << ';';
        if (engine) engine->writeParameters(stream);
    }
    return static_cast<int32_t>(stream.tellp());
}

int32_t VSTPellinBase::readChunk(std::istream& stream, int32_t, bool isPreset) {
    if (isPreset && engine) {
        std::string name;
        std::getline(stream, name, ';');
        if (ProgramSlot* slot = currentSlot()) slot->name = name;
        engine->readParameters(stream);
    }
    return 1;
}

VstInt32 VSTPellinBase::getChunk(void** data, bool isPreset) {
    std::ostringstream stream;
    writeChunk(stream, isPreset);
    chunkText = stream.str();
    *data = chunkText.empty() ? nullptr : &chunkText[0];
    return static_cast<VstInt32>(chunkText.size());
}

VstInt32 VSTPellinBase::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (!data || byteSize <= 0) return 0;
    chunkText.assign(static_cast<const char*>(data), static_cast<size_t>(byteSize));
    std::istringstream stream(chunkText);
    readChunk(stream, byteSize, isPreset);
    refreshEditor(kTagProgramMenu, 0.0f);
    updateDisplay();
    return 1;
}

void VSTPellinBase::copyCurrentProgram() {}
void VSTPellinBase::pasteProgram() {}
void VSTPellinBase::loadBank(const std::string&) {}
void VSTPellinBase::loadProgram(const std::string&, bool) {}
void VSTPellinBase::saveBank(const std::string&) {}
void VSTPellinBase::saveProgram(const std::string&) {}
void VSTPellinBase::loadProgramFolder() {}
