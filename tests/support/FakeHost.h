#pragma once
// A host callback for tests: answers like a VST 2.4 host (configurable), and
// records every call the plug-in makes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vst/AEffect.h"

class FakeHost {
public:
    struct Call {
        AEffect* effect;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };

    /// The newest FakeHost answers the callback; the previous one again after it goes.
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    static audioMasterCallback callback();

    // Answers.
    VstIntPtr versionAnswer = kVstVersion;
    bool needIdleAnswer = false;
    bool provideTime = true;
    VstTimeInfo time{};  ///< tempo 120, tempo valid
    /// audioMasterCanDo answers by text; 0 ("don't know") for any other.
    std::map<std::string, VstIntPtr> canDoAnswers;

    // Records.
    std::vector<Call> calls;
    /// The texts of the audioMasterCanDo calls, in order.
    std::vector<std::string> canDoTexts;
    int count(VstInt32 opcode) const;
    /// audioMasterAutomate calls as (index, value).
    std::vector<std::pair<VstInt32, float>> automations() const;
    void clear() { calls.clear(); }

private:
    static VstIntPtr VSTCALLBACK dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
    FakeHost* previous_;
};

/// A VstEvents list of MIDI events built for one processEvents call.
class MidiEventList {
public:
    MidiEventList& add(VstInt32 deltaFrames, int status, int data1 = 0, int data2 = 0);
    /// A non-MIDI event (e.g. a SysEx header) that the plug-in must skip.
    MidiEventList& addOther(VstInt32 type, VstInt32 deltaFrames);
    VstEvents* get();
    size_t size() const { return events_.size(); }

private:
    std::vector<VstMidiEvent> events_;
    std::vector<unsigned char> storage_;
};
