/*
 * Binds the plug-in, its engine, the audio stream and the MIDI inputs together and keeps them
 * going from the user-interface thread. load() has to succeed before openAudio() or openMidi(),
 * because both dereference engine_. From then on poll() watches the stream and reopens a lost one,
 * idle() notices program changes, and send() feeds the computer keyboard's messages to the engine.
 * currentSettings() and save() turn the present state back into what the next load() starts from.
 */
#include "tools/play/Player.h"

#include <cstring>

// The keyboard may call back before load(): send() drops messages while engine_ is null.
Player::Player() : keyboard_([this](uint8_t s, uint8_t a, uint8_t b) { send(s, a, b); }) {}

Player::~Player() {
    // The devices' threads use the engine, and the engine holds the plug-in's AEffect pointer, so
    // they go in this order.
    closeDevices();
    engine_.reset();
    plugin_.unload();
}

bool Player::load(const std::string& pluginPath, const PlayerSettings& settings, std::string& error) {
    if (!plugin_.load(pluginPath, error)) return false;
    AEffect* e = plugin_.effect();
    if (!e->processReplacing) {
        error = pluginPath + " has no processReplacing";
        plugin_.unload();
        return false;
    }
    engine_ = std::make_unique<PlayEngine>(e);
    // Claimed before a MIDI input can open, so a crowd of ports cannot take the last of the 32
    // sources.
    guiSource_ = engine_->claimSource();
    // The bank as it was left, then the program that was playing.
    if (e->flags & effFlagsProgramChunks) {
        std::vector<uint8_t> bank = PlayerSettings::loadBank();
        if (!bank.empty()) plugin_.dispatch(effSetChunk, 0, VstIntPtr(bank.size()), bank.data());
    }
    // A program of -1 keeps whatever the bank restored, and so does a number the plug-in does not
    // have.
    if (settings.program >= 0 && settings.program < e->numPrograms)
        plugin_.dispatch(effSetProgram, 0, settings.program);
    // Taken now so that the first idle() does not report the restored program as a change.
    lastProgram_ = program();
    // Octave 3 gives (3 + 1) * 12 = 48; currentSettings() reverses it as 48 / 12 - 1 = 3.
    keyboard_.setBaseNote((settings.octave + 1) * 12);
    keyboard_.setVelocity(settings.velocity);
    audioChoice_.device = settings.audio;
    audioChoice_.rate = settings.rate;
    audioChoice_.block = settings.block;
    midiChoice_ = settings.midi;
    return true;
}

bool Player::openAudio(const AudioChoice& choice) {
    // Kept even when opening fails: poll() retries with it and save() writes it.
    audioChoice_ = choice;
    std::string error, notice;
    const bool ok = audio_.open(choice, *engine_, error, notice);
    audioFault_ = !ok;
    audioMessage_ = ok ? notice : error + ". Pick another device in the Audio menu.";
    return ok;
}

bool Player::openMidi(const std::string& choice) {
    midiChoice_ = choice;
    std::string error;
    const bool ok = midi_.open(choice, *engine_, error);
    // With "none" nothing opens, which is what was asked for and no fault.
    midiFault_ = !ok && choice != "none";
    midiMessage_.clear();
    // With "all", ports that could not be opened are no news.
    if (midiFault_)
        midiMessage_ = "MIDI: " + error + ". The computer keyboard still plays.";
    else if (!error.empty() && choice != "all")
        midiMessage_ = "MIDI: " + error;
    return ok;
}

void Player::closeDevices() {
    midi_.close();
    audio_.close();
}

void Player::poll() {
    std::string why;
    const int64_t now = monotonicNanos();
    if (audio_.isOpen() && !audio_.healthy(why)) {
        // The inputs go too: JACK's died with their server, and libjack wants
        // the clients of a dead server closed before it takes new ones.
        midi_.close();
        audio_.close();
        audioFault_ = true;
        audioMessage_ = "Audio stopped: " + why + ". Pick a device in the Audio menu.";
        lastRetry_ = now;
    } else if (!audio_.isOpen() && audioFault_ && now - lastRetry_ > 3000000000LL) {
        // Three seconds apart, counted from the start of the last try. A stream closed with no
        // fault set stays closed.
        lastRetry_ = now;
        std::string error, notice;
        if (audio_.open(audioChoice_, *engine_, error, notice)) {
            audioFault_ = false;
            audioMessage_ = notice.empty() ? "Audio is back on " + audio_.deviceId() : notice;
            allNotesOff();
            openMidi(midiChoice_);
        }
    }
}

bool Player::idle() {
    if (!plugin_.effect()) return false;
    if (hostState().pluginWantsIdle) plugin_.dispatch(effIdle);
    // Read after effIdle, so a change the plug-in makes there is reported by this same call.
    const int now = program();
    if (now == lastProgram_) return false;
    lastProgram_ = now;
    return true;
}

int Player::program() const { return plugin_.effect() ? int(plugin_.dispatch(effGetProgram)) : -1; }

std::string Player::programName() const { return plugin_.effect() ? plugin_.text(effGetProgramName) : std::string(); }

void Player::send(uint8_t status, uint8_t data1, uint8_t data2) {
    if (!engine_) return;
    TimedMidi m;
    m.nanos = monotonicNanos();
    m.data[0] = status;
    m.data[1] = data1;
    m.data[2] = data2;
    // Program change and channel pressure carry one data byte: 0xC5 masks to 0xC0 and gives size
    // 2, a note on at 0x90 gives 3.
    m.size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    engine_->push(guiSource_, m);
}

void Player::allNotesOff() {
    keyboard_.releaseAll();
    for (uint8_t channel = 0; channel < 16; ++channel) {
        // The pedal goes up first, as a held pedal could keep notes sounding through controller
        // 123.
        send(uint8_t(0xB0 | channel), 64, 0);
        send(uint8_t(0xB0 | channel), 123, 0);
    }
}

PlayerSettings Player::currentSettings() const {
    PlayerSettings s;
    // These are the choices, not what the device settled on: 48000 stays saved even if the stream
    // runs at 44100.
    s.audio = audioChoice_.device;
    s.rate = audioChoice_.rate;
    s.block = audioChoice_.block;
    s.midi = midiChoice_;
    s.program = program();
    s.octave = keyboard_.baseNote() / 12 - 1;
    s.velocity = keyboard_.velocity();
    return s;
}

void Player::save() {
    currentSettings().save();
    AEffect* e = plugin_.effect();
    if (e && (e->flags & effFlagsProgramChunks)) {
        void* data = nullptr;
        const VstIntPtr size = plugin_.dispatch(effGetChunk, 0, 0, &data);
        if (data && size > 0) {
            // The chunk's memory belongs to the plug-in, so the bytes are copied before anything
            // else is asked of it.
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            PlayerSettings::saveBank(std::vector<uint8_t>(bytes, bytes + size));
        }
    }
}

std::string Player::audioText() const {
    if (!audio_.isOpen()) return "Audio: off";
    // 44100 gives "44" and 44100 % 1000 / 100 = 1, so "44.1k"; 48000 leaves no remainder and gives
    // "48k".
    return audio_.deviceId() + " " + std::to_string(audio_.rate() / 1000) +
           (audio_.rate() % 1000 ? "." + std::to_string(audio_.rate() % 1000 / 100) : "") + "k/" +
           std::to_string(audio_.block());
}

std::string Player::midiText() const {
    const auto names = midi_.openNames();
    if (midiChoice_ == "none") return "MIDI: none";
    if (names.empty()) return "MIDI: off";
    if (midiChoice_ == "all") return "MIDI: all (" + std::to_string(names.size()) + ")";
    return "MIDI: " + names.front();
}
