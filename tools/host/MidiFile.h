#pragma once
// Standard MIDI file reader (formats 0 and 1): running status, meta and
// system-exclusive events skipped, the tempo map kept. Reads from memory and
// never past the given size; a malformed file gives a message, not a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MidiFileEvent {
    uint64_t tick = 0;
    double seconds = 0.0;
    uint8_t data[3] = {0, 0, 0};
    uint8_t size = 0;  ///< 2 or 3 bytes of a channel message
    uint16_t track = 0;
};

struct MidiTempoChange {
    uint64_t tick = 0;
    double seconds = 0.0;
    uint32_t microsPerQuarter = 500000;
};

struct MidiFile {
    int format = 0;
    int trackCount = 0;
    int ticksPerQuarter = 480;  ///< musical time; 0 when the file counts SMPTE frames
    double ticksPerSecond = 0;  ///< SMPTE time; 0 for musical time
    std::vector<MidiFileEvent> events;  ///< channel messages of every track, in time order
    std::vector<MidiTempoChange> tempoMap;  ///< first entry at tick 0 (120 BPM unless the file says otherwise)
    double lengthSeconds = 0.0;  ///< time of the last event of any kind

    /// Seconds at a tick, through the tempo map.
    double secondsAt(uint64_t tick) const;
    /// Tempo in beats per minute at a time.
    double bpmAt(double seconds) const;
    /// Position in quarter notes at a time.
    double quartersAt(double seconds) const;
};

/// Parses a whole file image. On failure answers false and sets `error` to a
/// message that names the problem and its byte offset.
bool parseMidiFile(const uint8_t* data, size_t size, MidiFile& out, std::string& error);

/// Reads and parses a file from disk.
bool readMidiFile(const std::string& path, MidiFile& out, std::string& error);
