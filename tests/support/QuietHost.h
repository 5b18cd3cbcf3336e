#pragma once
// The least a VST 2.4 host answers: its version and a time info at 44.1 kHz
// and 120 beats per minute; every other request is answered 0. For programs
// that drive the plug-in without looking at what it asks (benchmarks, fuzz
// targets); tests that check the requests use FakeHost.
#include "vst/AEffect.h"

namespace testsupport {

inline VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    static VstTimeInfo time = [] {
        VstTimeInfo t{};
        t.sampleRate = 44100.0;
        t.tempo = 120.0;
        t.flags = kVstTempoValid;
        return t;
    }();
    switch (opcode) {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&time);
        default: return 0;
    }
}

}  // namespace testsupport
