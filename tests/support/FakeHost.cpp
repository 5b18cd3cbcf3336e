/*
 * Stands in for the host when a test drives the plug-in, and builds the event lists a host would
 * send. The callback is a plain function without a user pointer, so it reaches its object through
 * the file-wide `current`, which constructor and destructor maintain as a stack linked by
 * previous_. Each request is recorded first and then answered from the fields a test may set.
 */
#include "support/FakeHost.h"

#include <cstring>

namespace {
FakeHost* current = nullptr;
}

FakeHost::FakeHost() : previous_(current) {
    std::memset(&time, 0, sizeof time);
    time.sampleRate = 44100.0;
    time.tempo = 120.0;
    time.flags = kVstTempoValid | kVstTransportPlaying;
    current = this;
}

// Hosts must go in the reverse order of their creation, or `current` would name the wrong one.
FakeHost::~FakeHost() { current = previous_; }

audioMasterCallback FakeHost::callback() { return &FakeHost::dispatch; }

int FakeHost::count(VstInt32 opcode) const {
    int n = 0;
    for (const Call& c : calls) n += c.opcode == opcode;
    return n;
}

std::vector<std::pair<VstInt32, float>> FakeHost::automations() const {
    std::vector<std::pair<VstInt32, float>> out;
    for (const Call& c : calls)
        if (c.opcode == audioMasterAutomate) out.emplace_back(c.index, c.opt);
    return out;
}

VstIntPtr VSTCALLBACK FakeHost::dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                         void* ptr, float opt) {
    FakeHost* host = current;
    if (!host) return 0;
    host->calls.push_back({effect, opcode, index, value, opt});
    switch (opcode) {
        case audioMasterVersion:
            return host->versionAnswer;
        case audioMasterGetTime:
            // Hands out the address of the member itself, so changes a test makes to `time` show
            // in what the plug-in reads.
            return host->provideTime ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
        case audioMasterWantMidi:
            return 1;
        case audioMasterNeedIdle:
            return host->needIdleAnswer ? 1 : 0;
        case audioMasterUpdateDisplay:
            return 1;
        case audioMasterCanDo: {
            // The text is copied because a Call does not keep ptr; null counts as an empty text.
            const std::string text = ptr ? static_cast<const char*>(ptr) : "";
            host->canDoTexts.push_back(text);
            const auto answer = host->canDoAnswers.find(text);
            return answer == host->canDoAnswers.end() ? 0 : answer->second;
        }
        default:
            (void)ptr;
            return 0;
    }
}

MidiEventList& MidiEventList::add(VstInt32 deltaFrames, int status, int data1, int data2) {
    VstMidiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiType;
    // The whole struct was zeroed above, so the fields not set here reach the plug-in as 0.
    e.byteSize = sizeof e;
    e.deltaFrames = deltaFrames;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    events_.push_back(e);
    return *this;
}

MidiEventList& MidiEventList::addOther(VstInt32 type, VstInt32 deltaFrames) {
    add(deltaFrames, 0x90, 60, 100);  // would be a note if it were read as MIDI
    events_.back().type = type;
    return *this;
}

VstEvents* MidiEventList::get() {
    // The list and its pointers live in storage_ and point into events_: a later add may move the
    // events, so call get again after it.
    storage_.assign(sizeof(VstEvents) + events_.size() * sizeof(VstEvent*), 0);
    VstEvents* list = reinterpret_cast<VstEvents*>(storage_.data());
    list->numEvents = static_cast<VstInt32>(events_.size());
    VstEvent** slots = list->events;  // allocated past its declared two entries
    for (size_t i = 0; i < events_.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&events_[i]);
    return list;
}
