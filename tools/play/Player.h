#pragma once
// The player without its window: the plug-in, the engine that renders it,
// the audio output and MIDI inputs, the computer keyboard's source, and the
// state kept between runs. Everything here runs on the user-interface
// thread; only PlayEngine::render runs on the audio thread.
#include <memory>
#include <string>

#include "tools/host/HostPlugin.h"
#include "tools/play/ComputerKeyboard.h"
#include "tools/play/Devices.h"
#include "tools/play/PlayEngine.h"
#include "tools/play/PlayerSettings.h"

class Player {
public:
    Player();
    ~Player();

    /// Loads the plug-in and restores the saved bank and program.
    bool load(const std::string& pluginPath, const PlayerSettings& settings, std::string& error);

    /// Opens the audio device (`settings` says which); the message of a
    /// failure or a notice (another rate) goes to message().
    bool openAudio(const AudioChoice& choice);
    bool openMidi(const std::string& choice);
    void closeDevices();

    /// Checks the devices; a stopped stream is closed and said in message().
    /// While the chosen device is missing it is tried again every few
    /// seconds, so a JACK server that comes back, or a device plugged in
    /// again, plays on without a restart (MIDI is opened again with it).
    void poll();

    /// The plug-in's idle call, while it asks for them (its MIDI program
    /// changes wait for one). True when the program is another than at the
    /// last call, whoever changed it.
    bool idle();
    /// The current program's number and name.
    int program() const;
    std::string programName() const;

    /// The settings as they are now (devices, program), and saving them with the bank.
    PlayerSettings currentSettings() const;
    void save();

    // What the window shows.
    /// What went wrong or needs saying, the audio side's first.
    const std::string& message() const { return audioMessage_.empty() ? midiMessage_ : audioMessage_; }
    bool messageIsFault() const { return audioMessage_.empty() ? midiFault_ : audioFault_; }
    std::string audioText() const;
    std::string midiText() const;

    LoadedPlugin& plugin() { return plugin_; }
    PlayEngine& engine() { return *engine_; }
    AudioOutput& audio() { return audio_; }
    MidiInputs& midi() { return midi_; }
    ComputerKeyboard& keyboard() { return keyboard_; }
    const AudioChoice& audioChoice() const { return audioChoice_; }
    const std::string& midiChoice() const { return midiChoice_; }

    /// Queues a message from this thread (the computer keyboard, a panic).
    void send(uint8_t status, uint8_t data1, uint8_t data2);
    /// Note off for every note and the pedal up on every channel.
    void allNotesOff();

private:

    LoadedPlugin plugin_;
    std::unique_ptr<PlayEngine> engine_;
    AudioOutput audio_;
    MidiInputs midi_;
    ComputerKeyboard keyboard_;
    int guiSource_ = -1;
    AudioChoice audioChoice_;
    std::string midiChoice_ = "all";
    int64_t lastRetry_ = 0;
    int lastProgram_ = -1;
    std::string audioMessage_, midiMessage_;
    bool audioFault_ = false, midiFault_ = false;
};
