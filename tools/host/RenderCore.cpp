/*
 * Renders a MIDI song through a VST 2 plug-in block by block, with the scheduling, output buffers,
 * test song and argument parsing that go with it. preparePlugin must run before renderSong, which
 * suspends the plug-in again at the end. For each block SongSchedule hands out the messages that
 * fall in it, the plug-in gets them along with time info and ramp values, and BlockOutput supplies
 * cleared buffers and appends what was rendered to the result.
 */
#include "tools/host/RenderCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <locale>

// Keeps a reference to the song and later hands out pointers into its events, so the song must
// outlive the schedule unchanged. The length rounds up to cover a started frame, while events go
// to the nearest one: at 44100 Hz, 0.5 s is frame 22050.
SongSchedule::SongSchedule(const MidiFile& song, int rate, double tailSeconds) : song_(song) {
    total_ = static_cast<int64_t>(std::ceil((song.lengthSeconds + tailSeconds) * rate));
    frames_.resize(song.events.size());
    for (size_t i = 0; i < song.events.size(); ++i)
        frames_[i] = static_cast<int64_t>(std::llround(song.events[i].seconds * rate));
}

void SongSchedule::eventsOfBlock(int64_t pos, int n, std::vector<Event>& out) {
    out.clear();
    // Stopping at the first later event relies on the events being in time order; next_ remembers
    // where to go on. For the block at 256 with 256 frames, frame 300 gets offset 44 and frame 512
    // waits for the next block.
    while (next_ < song_.events.size() && frames_[next_] < pos + n) {
        out.push_back({static_cast<int32_t>(std::max<int64_t>(frames_[next_] - pos, 0)), &song_.events[next_]});
        ++next_;
    }
}

// Holds references to the options and the result, so both must outlive it. pointers_ has at least
// one entry, null without channels, so clear() has an array to return.
BlockOutput::BlockOutput(int channels, const RenderOptions& options, int64_t totalFrames, RenderResult& result)
    : buffers_(static_cast<size_t>(std::max(channels, 0)), std::vector<float>(static_cast<size_t>(options.blockSize))),
      pointers_(static_cast<size_t>(std::max(channels, 1)), nullptr),
      options_(options),
      result_(result) {
    for (size_t c = 0; c < buffers_.size(); ++c) pointers_[c] = buffers_[c].data();
    // Drops what an earlier render left, so counts may be added to the result only after this.
    result_ = RenderResult();
    if (options.keepOutput) {
        result_.channels.assign(buffers_.size(), std::vector<float>());
        for (auto& ch : result_.channels) ch.reserve(static_cast<size_t>(totalFrames));
    }
}

float** BlockOutput::clear(int frames) {
    for (auto& ch : buffers_) std::fill(ch.begin(), ch.begin() + frames, 0.0f);
    return pointers_.data();
}

void BlockOutput::keep(int frames) {
    if (!options_.keepOutput) return;
    for (size_t c = 0; c < buffers_.size(); ++c)
        result_.channels[c].insert(result_.channels[c].end(), buffers_[c].begin(), buffers_[c].begin() + frames);
}

void preparePlugin(LoadedPlugin& plugin, const RenderOptions& options) {
    HostState& s = hostState();
    // The host state is filled first, so it already agrees with what the plug-in is told. VST 2
    // expects rate and block size while suspended, hence before effMainsChanged.
    s.sampleRate = options.sampleRate;
    s.blockSize = options.blockSize;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(options.sampleRate));
    plugin.dispatch(effSetBlockSize, 0, options.blockSize);
    plugin.dispatch(effMainsChanged, 0, 1);
    plugin.dispatch(effStartProcess);
}

void fillTimeInfo(VstTimeInfo& t, const MidiFile& song, int64_t pos, int rate, bool first) {
    const double seconds = static_cast<double>(pos) / rate;
    t.samplePos = static_cast<double>(pos);
    t.sampleRate = rate;
    t.tempo = song.bpmAt(seconds);
    t.ppqPos = song.quartersAt(seconds);
    // Rounds down to a whole bar of four quarters: position 9.5 gives floor(2.375) * 4 = 8.
    t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid |
              (first ? kVstTransportChanged : 0);
}

bool renderSong(LoadedPlugin& plugin, const MidiFile& song, const RenderOptions& options, RenderResult& result,
                std::string& error) {
    AEffect* e = plugin.effect();
    // Leaves before BlockOutput is made, so the result stays as it was.
    if (!e || !e->processReplacing) {
        error = "the plug-in has no processReplacing";
        return false;
    }
    const int rate = options.sampleRate;
    const int block = options.blockSize;
    const int outputs = std::max(e->numOutputs, 0);
    const int inputs = std::max(e->numInputs, 0);
    SongSchedule schedule(song, rate, options.tailSeconds);
    const int64_t total = schedule.totalFrames();

    std::vector<float> silence(static_cast<size_t>(block), 0.0f);
    std::vector<float*> inPtrs(static_cast<size_t>(std::max(inputs, 1)), silence.data());
    BlockOutput output(outputs, options, total, result);

    std::vector<SongSchedule::Event> blockEvents;
    // These live outside the event branch because the plug-in may still read the events during the
    // processReplacing call that follows.
    std::vector<VstMidiEvent> midi;
    std::vector<unsigned char> listStorage;
    HostState& state = hostState();
    state.processLevel = 4;  // offline
    for (int64_t pos = 0; pos < total; pos += block) {
        // The last block takes what is left: 1000 frames in blocks of 256 end with one of 232.
        const int n = static_cast<int>(std::min<int64_t>(block, total - pos));
        midi.clear();
        schedule.eventsOfBlock(pos, n, blockEvents);
        for (const SongSchedule::Event& scheduled : blockEvents) {
            const MidiFileEvent& src = *scheduled.event;
            VstMidiEvent m;
            std::memset(&m, 0, sizeof m);
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            m.deltaFrames = scheduled.offset;
            for (int b = 0; b < src.size && b < 3; ++b) m.midiData[b] = static_cast<char>(src.data[b]);
            midi.push_back(m);
        }
        if (!midi.empty()) {
            listStorage.assign(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*), 0);
            VstEvents* list = reinterpret_cast<VstEvents*>(listStorage.data());
            list->numEvents = static_cast<VstInt32>(midi.size());
            VstEvent** slots = list->events;  // allocated past its declared two entries
            // Takes addresses inside midi, so it must wait until the vector has stopped growing; a
            // push_back could move the events.
            for (size_t i = 0; i < midi.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&midi[i]);
            fillTimeInfo(state.time, song, pos, rate, pos == 0);
            plugin.dispatch(effProcessEvents, 0, 0, list);
            result.eventsSent += static_cast<long>(midi.size());
        }
        fillTimeInfo(state.time, song, pos, rate, pos == 0);
        for (const ParameterRamp& ramp : options.ramps)
            e->setParameter(e, static_cast<VstInt32>(ramp.id), static_cast<float>(ramp.at(pos, total)));
        e->processReplacing(e, inPtrs.data(), output.clear(n), n);
        output.keep(n);
        if (state.pluginWantsIdle) plugin.dispatch(effIdle);
        result.frames += n;
        ++result.blocks;
    }
    state.processLevel = 1;
    plugin.dispatch(effStopProcess);
    plugin.dispatch(effMainsChanged, 0, 0);
    return true;
}

namespace {
// Writes a MIDI variable-length number: seven bits per byte, highest group first, the top bit set
// on each byte but the last. 480 becomes 0x83 0x60, and 0 still gives one byte. Four bytes hold 28
// bits, the format's limit.
void vlq(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t tmp[4];
    int n = 0;
    do {
        tmp[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0) b.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
}
}  // namespace

std::vector<uint8_t> benchPatternFile(double seconds) {
    // Four-note chords on every half bar, a melody in eighths, sustain per bar.
    const int tpq = 480;
    struct Ev {
        uint32_t tick;
        uint8_t a, b, c;
    };
    std::vector<Ev> evs;
    const int chords[4][4] = {{48, 55, 64, 71}, {45, 52, 60, 67}, {41, 48, 57, 64}, {43, 50, 59, 65}};
    const int melody[8] = {76, 74, 72, 71, 72, 74, 79, 77};
    const uint32_t end = static_cast<uint32_t>(seconds * 2.0 * tpq);  // 120 BPM: 2 quarters per second
    for (uint32_t t = 0, k = 0; t < end; t += 2 * tpq, ++k) {
        // k counts half bars, so k / 2 holds a chord for a full bar and the progression repeats
        // after four.
        const int* chord = chords[(k / 2) % 4];
        if (k % 2 == 0) {
            // The pedal lifts on the bar line to let the old chord go and goes down 10 ticks later
            // to catch the new one.
            evs.push_back({t, 0xB0, 64, 0});
            evs.push_back({t + 10, 0xB0, 64, 127});
        }
        for (int i = 0; i < 4; ++i) {
            evs.push_back({t, 0x90, static_cast<uint8_t>(chord[i]), static_cast<uint8_t>(70 + 8 * i)});
            evs.push_back({t + 2 * tpq - 20, 0x80, static_cast<uint8_t>(chord[i]), 0});
        }
        for (int j = 0; j < 4; ++j) {
            const uint32_t mt = t + static_cast<uint32_t>(j) * tpq / 2;
            const uint8_t note = static_cast<uint8_t>(melody[(k * 4 + static_cast<uint32_t>(j)) % 8]);
            evs.push_back({mt, 0x90, note, 96});
            evs.push_back({mt + tpq / 2 - 10, 0x80, note, 0});
        }
    }
    // Chord releases were added before melody notes that come earlier, and an unsorted list would
    // make the unsigned delta below wrap. The stable sort keeps the pedal lift ahead of the chord
    // at the same tick.
    std::stable_sort(evs.begin(), evs.end(), [](const Ev& x, const Ev& y) { return x.tick < y.tick; });
    std::vector<uint8_t> track;
    uint32_t last = 0;
    for (const Ev& ev : evs) {
        vlq(track, ev.tick - last);
        last = ev.tick;
        track.push_back(ev.a);
        track.push_back(ev.b);
        track.push_back(ev.c);
    }
    vlq(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    // Header of six bytes: format 0, one track, 480 ticks per quarter as 0x01 0xE0. The track
    // length follows, highest byte first.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, tpq >> 8, tpq & 0xFF,
                                 'M', 'T', 'r', 'k'};
    const uint32_t len = static_cast<uint32_t>(track.size());
    for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(len >> (8 * i)));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

ArgList::ArgList(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
}

bool ArgList::has(const std::string& name) const { return std::find(args.begin(), args.end(), name) != args.end(); }

// The first occurrence wins, and a name that stands last has no value, so it gives the fallback.
std::string ArgList::value(const std::string& name, const std::string& fallback) const {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return fallback;
}

std::vector<std::string> ArgList::values(const std::string& name) const {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) out.push_back(args[i + 1]);
    return out;
}

std::vector<std::string> ArgList::positional(const std::vector<std::string>& valueOptions) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (std::find(valueOptions.begin(), valueOptions.end(), args[i]) != valueOptions.end()) {
            ++i;
            continue;
        }
        // Other options are dropped as flags without a value; a bare "--" is too short for this
        // test and counts as positional.
        if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) continue;
        out.push_back(args[i]);
    }
    return out;
}

bool parseInt(const std::string& text, long& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    long v;
    if (!(in >> v)) return false;
    char rest;
    // Reading a char skips white space, so "12 " passes while "12x" and "12.5" fail; out is
    // written only on success.
    if (in >> rest) return false;
    out = v;
    return true;
}

bool parseNumber(const std::string& text, double& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v;
    if (!(in >> v)) return false;
    char rest;
    if (in >> rest) return false;
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}
