/*
 * Finds audio outputs and MIDI inputs, opens the chosen ones and connects both to a PlayEngine.
 * MIDI callbacks stamp their messages and push them into the engine's queue for their source; the
 * audio callback has the engine render them into the device's buffer. Both sides use
 * monotonicNanos(), which lets the engine place a message by its age. Faults from the audio stream
 * travel through one global slot that open() and healthy() empty. The engine has to outlive
 * whatever is open, because closing still calls into it.
 */
#include "tools/play/Devices.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <unistd.h>
#include <rtaudio/RtAudio.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cstring>

#include "tools/play/PlayEngine.h"

namespace {

std::string apiName(RtAudio::Api api) { return RtAudio::getApiName(api); }

bool splitChoice(const std::string& choice, std::string& api, std::string& name) {
    // Only the first colon separates, since device names may hold colons themselves: "alsa:hw:0"
    // gives "alsa" and "hw:0", while "jack" alone gives an empty name.
    const size_t colon = choice.find(':');
    api = choice.substr(0, colon);
    name = colon == std::string::npos ? std::string() : choice.substr(colon + 1);
    return !api.empty();
}

// RtAudio's error callback carries no context; one stream is open at a time,
// so its message lands here. It may be called on the audio thread: no
// allocation, the first message wins until the window took it.
std::atomic<bool> gStreamFault{false};
char gStreamFaultText[256];

void streamError(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
    bool expected = false;
    // The exchange lets one caller through; later errors are dropped until takeStreamFault()
    // clears the flag, so the buffer is not rewritten under a pending message.
    if (!gStreamFault.compare_exchange_strong(expected, true)) return;
    std::strncpy(gStreamFaultText, text.c_str(), sizeof gStreamFaultText - 1);
    // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
    gStreamFaultText[sizeof gStreamFaultText - 1] = 0;
}

std::string takeStreamFault() {
    if (!gStreamFault.load()) return std::string();
    // Copied before the flag is cleared, because from then on streamError() may write into the
    // buffer again.
    std::string text = gStreamFaultText;
    gStreamFault.store(false);
    // An empty message still has to count as a fault, as callers take an empty string to mean that
    // nothing happened.
    return text.empty() ? "the audio device reported an error" : text;
}

/// RtAudio's messages start with the function that failed ("RtApiAlsa::probeDeviceOpen: "): keep what follows.
std::string plainMessage(std::string text) {
    // The "::" inside the function name does not match, as no space follows it:
    // "RtApiAlsa::probeDeviceOpen: busy." becomes "busy" once the full stop is trimmed too.
    const size_t at = text.find(": ");
    if (text.compare(0, 5, "RtApi") == 0 && at != std::string::npos) text = text.substr(at + 2);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

void silentJack(const char*) {}
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

/// The libraries' own messages on standard error (a machine without a sound
/// card, no JACK server) would only confuse; the player says what matters.
void quietLibraries() {
    // A static's initializer runs once even with several threads calling, so the process-wide
    // handlers are installed a single time.
    static const bool done = [] {
        jack_set_error_function(silentJack);
        jack_set_info_function(silentJack);
        snd_lib_error_set_handler(silentAlsa);
        return true;
    }();
    (void)done;
}

}  // namespace

bool jackServerRunning() {
    quietLibraries();
    jack_status_t status;
    // Asks by connecting as a client for a moment. JackNoStartServer matters: without it the
    // question itself could launch a server.
    jack_client_t* client = jack_client_open("tolvane-play-probe", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

std::vector<AudioDeviceInfo> listAudioDevices() {
    std::vector<AudioDeviceInfo> out;
    quietLibraries();
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    const bool jack = jackServerRunning();
    for (RtAudio::Api api : apis) {
        // The dummy API has no real device behind it, and JACK is left out unless the probe above
        // got an answer.
        if (api == RtAudio::RTAUDIO_DUMMY || (api == RtAudio::UNIX_JACK && !jack)) continue;
        try {
            RtAudio audio(api);
            audio.showWarnings(false);
            const unsigned count = audio.getDeviceCount();
            for (unsigned i = 0; i < count; ++i) {
                RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
                // Devices that could not be queried and those that only record are of no use for
                // playing.
                if (!info.probed || info.outputChannels == 0) continue;
                AudioDeviceInfo d;
                d.api = apiName(api);
                d.name = info.name;
                d.outputs = info.outputChannels;
                d.rates = info.sampleRates;
                d.preferredRate = info.preferredSampleRate;
                d.isDefault = info.isDefaultOutput;
                out.push_back(d);
            }
        } catch (const RtAudioError&) {
        }
    }
    return out;
}

// --- AudioOutput ---------------------------------------------------------------

AudioOutput::AudioOutput() = default;
// Ends the callbacks before the object goes, since the stream holds a raw pointer to it.
AudioOutput::~AudioOutput() { close(); }

int AudioOutput::callback(void* out, void*, unsigned frames, double, unsigned status, void* self) {
    AudioOutput* me = static_cast<AudioOutput*>(self);
    // The cast to float relies on the stream being opened as RTAUDIO_FLOAT32 and, with no
    // non-interleaved flag set, on interleaved channels. The time is taken right at entry because
    // the engine measures both message age and its own load from it.
    me->engine_->render(static_cast<float*>(out), static_cast<int>(frames), me->channels_, monotonicNanos(),
                        (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0);
    // Zero tells RtAudio to keep the stream going.
    return 0;
}

bool AudioOutput::open(const AudioChoice& choice, PlayEngine& engine, std::string& error, std::string& notice) {
    close();
    error.clear();
    notice.clear();
    // Throws away a fault left by an earlier stream, which would otherwise be blamed on this one.
    takeStreamFault();
    std::vector<AudioDeviceInfo> devices = listAudioDevices();
    if (devices.empty()) {
        error = "no audio output device found";
        return false;
    }
    // The device: by id, by API (its default), or the overall default.
    std::string api, name;
    // Points into `devices`, so that vector must stay unchanged until the function returns.
    const AudioDeviceInfo* pick = nullptr;
    if (choice.device.empty()) {
        // The first API in this order with any device wins. Within it the first device is taken,
        // then replaced once by one marked default: of A and B with B the default, B is picked.
        for (const char* preferred : {"jack", "pulse", "alsa"}) {
            for (const auto& d : devices)
                if (d.api == preferred && (!pick || (d.isDefault && !pick->isDefault))) pick = &d;
            if (pick) break;
        }
    } else {
        splitChoice(choice.device, api, name);
        for (const auto& d : devices) {
            if (d.api != api) continue;
            // Without a name this follows the same default rule as above; with one, the match must
            // be exact.
            if (name.empty() ? (!pick || (d.isDefault && !pick->isDefault)) : d.name == name) {
                pick = &d;
                if (!name.empty()) break;
            }
        }
        if (!pick) {
            error = "the audio device \"" + choice.device + "\" is not there";
            return false;
        }
    }
    // Reached without a pick only when no device was asked for and none belongs to the three
    // preferred APIs.
    if (!pick) pick = &devices.front();

    int rate = choice.rate > 0 ? choice.rate : 48000;
    const auto& rates = pick->rates;
    // A device that lists no rates is tried at the requested one. Otherwise an unlisted rate gives
    // way to the preferred one, or to the last listed when there is no preference.
    if (!rates.empty() && std::find(rates.begin(), rates.end(), unsigned(rate)) == rates.end()) {
        const unsigned fallback = pick->preferredRate ? pick->preferredRate : rates.back();
        // JACK dictates its server's rate, so a change there is not worth a notice.
        if (pick->api != "jack")
            notice = pick->id() + " refuses " + std::to_string(rate) + " Hz; playing at " + std::to_string(fallback) +
                     " Hz";
        rate = int(fallback);
    }

    RtAudio::Api rtApi = RtAudio::getCompiledApiByName(pick->api);
    try {
        stream_ = std::make_unique<RtAudio>(rtApi);
        stream_->showWarnings(false);
        unsigned id = 0;
        const unsigned count = stream_->getDeviceCount();
        bool found = false;
        // The listing came from other RtAudio objects and kept no index, so the device is looked
        // up again by name in this one; it may have disappeared in between.
        for (unsigned i = 0; i < count && !found; ++i)
            if (stream_->getDeviceInfo(i).name == pick->name) {
                id = i;
                found = true;
            }
        if (!found) {
            error = "the audio device \"" + pick->id() + "\" went away";
            stream_.reset();
            return false;
        }
        RtAudio::StreamParameters parameters;
        parameters.deviceId = id;
        // Stereo at most: a mono device gets one channel, an eight-channel one its first two.
        parameters.nChannels = std::min(2u, pick->outputs);
        parameters.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_MINIMIZE_LATENCY;
        options.numberOfBuffers = 2;
        options.streamName = "tolvane-play";
        options.priority = 70;
        // Zero or less means 256, and the result is kept within 16 to 8192, so 10 becomes 16.
        // openStream() receives the address and may replace the value with the size the device
        // really uses.
        unsigned frames = unsigned(std::max(16, std::min(choice.block > 0 ? choice.block : 256, 8192)));
        channels_ = int(parameters.nChannels);
        engine_ = &engine;
        // The plug-in is told the rate before the stream starts calling back.
        engine.start(rate, int(frames));
        stream_->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, unsigned(rate), &frames, &AudioOutput::callback,
                            this, &options, &streamError);
        // A failure can show as an exception or as a stream that simply is not open with its
        // message in the fault slot; both ways are handled.
        if (!stream_->isStreamOpen()) {
            const std::string why = takeStreamFault();
            error = "cannot open " + pick->id() + ": " + plainMessage(why.empty() ? "it refused" : why);
            engine.stop();
            stream_.reset();
            return false;
        }
        const int actualRate = int(stream_->getStreamSampleRate());
        // The engine was started on the requested figures. If the device settled on others, say
        // 512 frames instead of 256, the plug-in is stopped and started again with the real ones,
        // before startStream() lets callbacks begin.
        if (actualRate != rate || int(frames) != choice.block) {
            engine.stop();
            engine.start(actualRate, int(frames));
            if (actualRate != rate && notice.empty())
                notice = pick->id() + " runs at " + std::to_string(actualRate) + " Hz";
        }
        rate_ = actualRate;
        block_ = int(frames);
        // No block count is ever -1, so the first healthy() call sees progress and sets the time
        // that the stall check measures from.
        lastBlocks_ = -1;
        stream_->startStream();
        if (!stream_->isStreamRunning()) {
            const std::string why = takeStreamFault();
            error = "cannot start " + pick->id() + ": " + plainMessage(why.empty() ? "it refused" : why);
            // The stream is open and the engine started by now, so the full close() is needed to
            // undo both.
            close();
            return false;
        }
        latency_ = stream_->getStreamLatency();
    } catch (const RtAudioError& e) {
        error = "cannot open " + pick->id() + ": " + plainMessage(e.getMessage());
        if (engine_) engine.stop();
        stream_.reset();
        engine_ = nullptr;
        return false;
    }
    deviceId_ = pick->id();
    return true;
}

void AudioOutput::close() {
    // Makes repeated calls harmless, including the one from open() and the one from the
    // destructor.
    if (!stream_) return;
    try {
        if (stream_->isStreamRunning()) stream_->stopStream();
        if (stream_->isStreamOpen()) stream_->closeStream();
    } catch (const RtAudioError&) {
    }
    // Runs even if stopping threw. The stream goes before the engine stops, so no callback can
    // render through a plug-in that has been switched off.
    stream_.reset();
    if (engine_) engine_->stop();
    engine_ = nullptr;
    deviceId_.clear();
}

bool AudioOutput::healthy(std::string& why) {
    if (!stream_) return false;
    // Taking the fault also clears it, so a given message is reported once.
    const std::string fault = takeStreamFault();
    if (!fault.empty()) {
        why = plainMessage(fault);
        return false;
    }
    if (!stream_->isStreamOpen() || !stream_->isStreamRunning()) {
        why = deviceId_ + " stopped (the server or the device went away)";
        return false;
    }
    // Callbacks that stop coming without a word (a JACK server killed hard).
    const int64_t blocks = engine_->blocksRendered();
    const int64_t now = monotonicNanos();
    // Any change in the count is progress and restarts the clock; only an unchanged count for more
    // than 2 seconds (2000000000 ns) is called a stall.
    if (blocks != lastBlocks_) {
        lastBlocks_ = blocks;
        lastProgressNanos_ = now;
    } else if (now - lastProgressNanos_ > 2000000000LL) {
        why = deviceId_ + " stopped asking for audio";
        return false;
    }
    return true;
}

// --- MIDI ----------------------------------------------------------------------

struct MidiInputs::Input {
    std::unique_ptr<RtMidiIn> in;
    PlayEngine* engine = nullptr;
    int source = -1;

    // Runs on RtMidi's thread with the Input given to setCallback(). The clock is read first, so
    // that the checks below do not add to the arrival time.
    static void received(double, std::vector<unsigned char>* message, void* self) {
        const int64_t now = monotonicNanos();
        Input* me = static_cast<Input*>(self);
        if (!message || message->empty()) return;
        const unsigned char status = (*message)[0];
        // Channel messages only (and their sizes); SysEx and clock are ignored.
        if (status < 0x80 || status >= 0xF0) return;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
        // messages two. The low four bits are the channel, so 0xC5 gives size 2 and 0x91 gives 3.
        const uint8_t size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
        // A truncated message is dropped, as the copy below would read past its end.
        if (message->size() < size) return;
        TimedMidi m;
        m.nanos = now;
        m.size = size;
        for (uint8_t i = 0; i < size; ++i) m.data[i] = (*message)[i];
        me->engine->push(me->source, m);
    }
};

namespace {
void midiError(RtMidiError::Type, const std::string&, void*) {
    // Errors after opening (a port that went away) leave the input silent;
    // the window keeps working.
}

std::vector<RtMidi::Api> midiApis() {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    // The ALSA sequencer only where its device is (RtMidi would say so on
    // standard error on every try).
    const bool alsa = ::access("/dev/snd/seq", R_OK | W_OK) == 0;
    apis.erase(std::remove_if(apis.begin(), apis.end(),
                              [alsa](RtMidi::Api a) {
                                  return !(a == RtMidi::UNIX_JACK || (a == RtMidi::LINUX_ALSA && alsa));
                              }),
               apis.end());
    return apis;
}

bool ownPort(const std::string& name) {
    // Searches the whole name, because a reported port name can hold more than the client's name.
    // Without this filter "all" would connect the player to its own virtual port.
    return name.find(MidiInputs::kClientName) != std::string::npos || name.find("tolvane-play") != std::string::npos;
}
}  // namespace

std::vector<MidiPortInfo> listMidiPorts() {
    std::vector<MidiPortInfo> out;
    const bool jack = jackServerRunning();
    for (RtMidi::Api api : midiApis()) {
        if (api == RtMidi::UNIX_JACK && !jack) continue;
        try {
            RtMidiIn in(api, "tolvane-play-list");
            const unsigned count = in.getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                const std::string name = in.getPortName(i);
                if (name.empty() || ownPort(name) || name.find("tolvane-play-list") != std::string::npos) continue;
                // `i` is the API's own port number, not the position in `out`, since openPort()
                // needs it and skipped ports leave gaps.
                out.push_back({RtMidi::getApiName(api), name, i});
            }
        } catch (const RtMidiError&) {
        }
    }
    return out;
}

MidiInputs::MidiInputs() = default;
MidiInputs::~MidiInputs() { close(); }

bool MidiInputs::openOne(int api, int port, const std::string& label, PlayEngine& engine, std::string& error) {
    auto input = std::make_unique<Input>();
    input->engine = &engine;
    // Every input needs a queue of its own, so that each queue has just one thread writing to it;
    // a negative answer means that none is free.
    input->source = engine.claimSource();
    if (input->source < 0) {
        error = "too many MIDI inputs";
        return false;
    }
    try {
        input->in = std::make_unique<RtMidiIn>(static_cast<RtMidi::Api>(api), kClientName, 1024);
        input->in->setErrorCallback(&midiError, nullptr);
        input->in->ignoreTypes(true, true, true);
        // Set before the port opens, so that the first message already goes to received(). The raw
        // pointer stays good when the unique_ptr moves into inputs_, as the Input itself does not
        // move.
        input->in->setCallback(&Input::received, input.get());
        if (port < 0)
            input->in->openVirtualPort(kPortName);
        else
            input->in->openPort(unsigned(port), kPortName);
    } catch (const RtMidiError& e) {
        error = label + ": " + e.getMessage();
        // The RtMidi object goes first: once the source is released another input may claim it,
        // and this one must no longer be pushing.
        input->in.reset();
        engine.releaseSource(input->source);
        return false;
    }
    inputs_.push_back(std::move(input));
    names_.push_back(label);
    return true;
}

bool MidiInputs::open(const std::string& choice, PlayEngine& engine, std::string& error) {
    close();
    error.clear();
    // Set before anything opens, because close() gives the sources back through it.
    engine_ = &engine;
    if (choice == "none") return true;
    const bool jack = jackServerRunning();
    std::string problems;
    // Failures are collected and joined with "; " so that one bad port does not stop the others
    // from opening.
    auto note = [&](const std::string& e) { problems += (problems.empty() ? "" : "; ") + e; };
    if (choice.empty() || choice == "all") {
        for (RtMidi::Api api : midiApis()) {
            if (api == RtMidi::UNIX_JACK && !jack) continue;
            const std::string apiText = RtMidi::getApiName(api);
            std::string e;
            // Our own port, for sequencers and tests to connect to...
            if (!openOne(api, -1, apiText + ":" + kClientName + ":" + kPortName, engine, e)) note(e);
            // ...and every source there is.
            for (const MidiPortInfo& p : listMidiPorts())
                if (p.api == apiText && p.name.find("Midi Through") == std::string::npos &&
                    !openOne(api, int(p.index), p.id(), engine, e))
                    note(e);
        }
    } else {
        std::string api, name;
        splitChoice(choice, api, name);
        bool found = false;
        for (const MidiPortInfo& p : listMidiPorts())
            if (p.api == api && p.name == name) {
                found = true;
                std::string e;
                if (!openOne(RtMidi::getCompiledApiByName(api), int(p.index), p.id(), engine, e)) note(e);
                break;
            }
        if (!found) note("the MIDI input \"" + choice + "\" is not there");
    }
    // Only a complete failure answers false. If one of two ports opens, the answer is true and
    // `error` still names the other.
    if (inputs_.empty()) {
        error = problems.empty() ? "no MIDI input" : problems;
        return false;
    }
    error = problems;
    return true;
}

void MidiInputs::close() {
    for (auto& input : inputs_) {
        // Closing ends the input's thread, so its queue has no producer after.
        input->in.reset();
        if (engine_) engine_->releaseSource(input->source);
    }
    inputs_.clear();
    names_.clear();
}
