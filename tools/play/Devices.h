#pragma once
// Audio output through RtAudio and MIDI input through RtMidi (JACK, ALSA,
// PulseAudio), named the way the player's command line and menus name them:
// an audio device is "API" or "API:NAME" (jack, alsa, pulse), a MIDI input
// "all", "none" or "API:PORT" (alsa, jack).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PlayEngine;
class RtAudio;
class RtMidiIn;

struct AudioDeviceInfo {
    std::string api;   ///< "jack", "alsa", "pulse"
    std::string name;  ///< the device's own name
    unsigned outputs = 0;
    std::vector<unsigned> rates;
    unsigned preferredRate = 0;
    bool isDefault = false;
    std::string id() const { return api + ":" + name; }
};

struct AudioChoice {
    std::string device;  ///< "" = the default: JACK when a server runs, else ALSA's or Pulse's default
    int rate = 48000;
    int block = 256;
};

/// True when a JACK server answers (the one JACK_DEFAULT_SERVER names).
bool jackServerRunning();

/// Every output device of every compiled API; APIs that fail are skipped.
std::vector<AudioDeviceInfo> listAudioDevices();

/// One open output stream rendering through a PlayEngine.
class AudioOutput {
public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    /// Opens and starts the device; false with a message for the user. A rate
    /// the device refuses is reported in `notice` and the device's own rate
    /// taken instead (JACK always runs at the server's rate).
    bool open(const AudioChoice& choice, PlayEngine& engine, std::string& error, std::string& notice);
    void close();
    bool isOpen() const { return stream_ != nullptr; }

    /// Called from the window's idle: false once the stream stopped by itself
    /// (server gone, device unplugged, callbacks no longer coming), with why.
    bool healthy(std::string& why);

    std::string deviceId() const { return deviceId_; }
    int rate() const { return rate_; }
    int block() const { return block_; }
    int channels() const { return channels_; }
    /// Output latency the device reports, in frames (0 when unknown).
    long latencyFrames() const { return latency_; }

private:
    static int callback(void* out, void* in, unsigned frames, double time, unsigned status, void* self);

    std::unique_ptr<RtAudio> stream_;
    PlayEngine* engine_ = nullptr;
    std::string deviceId_;
    int rate_ = 0;
    int block_ = 0;
    int channels_ = 0;
    long latency_ = 0;
    int64_t lastBlocks_ = -1;
    int64_t lastProgressNanos_ = 0;
};

struct MidiPortInfo {
    std::string api;  ///< "alsa", "jack"
    std::string name;
    unsigned index = 0;
    std::string id() const { return api + ":" + name; }
};

/// Every MIDI input port of every compiled API, except the player's own.
std::vector<MidiPortInfo> listMidiPorts();

/// The open MIDI inputs: each feeds its own queue of the engine from its
/// own thread, stamping messages with their arrival time.
class MidiInputs {
public:
    static constexpr const char* kClientName = "tolvane-play-midi";
    static constexpr const char* kPortName = "midi_in";

    MidiInputs();
    ~MidiInputs();
    MidiInputs(const MidiInputs&) = delete;
    MidiInputs& operator=(const MidiInputs&) = delete;

    /// "all": every port of every API plus a port of our own on each (JACK
    /// only when a server runs); "none"; or one "API:PORT". Answers false
    /// when nothing could be opened; `error` then, and for ports that
    /// failed, says why.
    bool open(const std::string& choice, PlayEngine& engine, std::string& error);
    void close();
    /// What is open, for the window ("alsa:Keystation 49", ...).
    std::vector<std::string> openNames() const { return names_; }

private:
    struct Input;
    bool openOne(int api, int port, const std::string& label, PlayEngine& engine, std::string& error);

    std::vector<std::unique_ptr<Input>> inputs_;
    std::vector<std::string> names_;
    PlayEngine* engine_ = nullptr;
};
