// libFuzzer target: the host's standard MIDI file reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/host/MidiFile.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MidiFile song;
    std::string error;
    if (parseMidiFile(data, size, song, error)) {
        // Exercise the time conversions on whatever parsed.
        for (const MidiFileEvent& e : song.events) (void)song.quartersAt(e.seconds);
        (void)song.bpmAt(song.lengthSeconds);
    } else if (error.empty()) {
        __builtin_trap();  // every refusal carries a message
    }
    return 0;
}
