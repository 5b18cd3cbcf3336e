/*
 * Drives a plug-in from the audio callback. MIDI producers push stamped messages into queues;
 * render() gathers them, sorts them by frame, hands them to the plug-in in chunks and interleaves
 * its output for the device. Working buffers are sized in the constructor, so rendering need not
 * grow them. A producer calls claimSource() before push(), and start() comes before the first
 * render(), stop() after the last.
 */
#include "tools/play/PlayEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "tools/host/HostPlugin.h"

int64_t monotonicNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
/// Raises `target` to `value` if that is higher (lock-free; the reader
/// exchanges it for 0).
void raiseTo(std::atomic<float>& target, float value) {
    float seen = target.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once the value is stored or a higher one
    // is already there. If the reader has just put 0, the value is stored over it.
    while (value > seen && !target.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}
}  // namespace

PlayEngine::PlayEngine(AEffect* effect)
    : effect_(effect),
      outputs_(effect ? std::max(effect->numOutputs, 0) : 0),
      sources_(kMaxSources),
      pending_(kMaxEventsPerBlock),
      midi_(kMaxEventsPerBlock),
      listStorage_(sizeof(VstEvents) + kMaxEventsPerBlock * sizeof(VstEvent*), 0),
      outBuffers_(static_cast<size_t>(outputs_), std::vector<float>(kChunkFrames, 0.0f)),
      outPtrs_(static_cast<size_t>(std::max(outputs_, 1)), nullptr),
      silence_(kChunkFrames, 0.0f),
      inPtrs_(static_cast<size_t>(std::max(effect ? effect->numInputs : 0, 1)), nullptr) {
    for (int c = 0; c < outputs_; ++c) outPtrs_[size_t(c)] = outBuffers_[size_t(c)].data();
    // The inputs share one silent buffer, since the player has nothing to feed in.
    for (auto& p : inPtrs_) p = silence_.data();
    for (auto& p : peaks_) p.store(0.0f);
}

void PlayEngine::start(double sampleRate, int blockSize) {
    // The rate is a divisor in renderChunk(), so zero or less is replaced.
    rate_ = sampleRate > 0.0 ? sampleRate : 44100.0;
    samplePos_ = 0;
    HostState& s = hostState();
    s.sampleRate = rate_;
    s.blockSize = blockSize;
    s.processLevel = 2;  // real time
    if (!effect_) return;
    effect_->dispatcher(effect_, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate_));
    effect_->dispatcher(effect_, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    // The plug-in is switched on only after it knows its rate and block size; stop() undoes the
    // last two calls in reverse.
    effect_->dispatcher(effect_, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect_->dispatcher(effect_, effStartProcess, 0, 0, nullptr, 0.0f);
}

void PlayEngine::stop() {
    hostState().processLevel = 1;
    if (!effect_) return;
    effect_->dispatcher(effect_, effStopProcess, 0, 0, nullptr, 0.0f);
    effect_->dispatcher(effect_, effMainsChanged, 0, 0, nullptr, 0.0f);
}

int PlayEngine::claimSource() {
    for (int i = 0; i < kMaxSources; ++i) {
        bool expected = false;
        // The exchange keeps two threads from getting the same slot.
        if (sources_[size_t(i)].claimed.compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

void PlayEngine::releaseSource(int source) {
    // Only the claim is dropped. Messages still queued are played, as gather() reads the slots
    // whether claimed or not.
    if (source >= 0 && source < kMaxSources) sources_[size_t(source)].claimed.store(false);
}

bool PlayEngine::push(int source, const TimedMidi& message) {
    if (source < 0 || source >= kMaxSources || message.size == 0 || message.size > 3) return false;
    if (sources_[size_t(source)].queue.push(message)) return true;
    // Counts messages lost to a full queue; those refused above for a bad source or size are not
    // included.
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

int PlayEngine::gather(int frames, int64_t now) {
    const double framesPerNano = rate_ * 1e-9;
    int count = 0;
    for (Source& source : sources_) {
        // When the block's event limit is reached, the rest stay queued for the next block.
        while (count < kMaxEventsPerBlock) {
            const TimedMidi* m = source.queue.front();
            if (!m || m->nanos > now) break;
            // Arrived `age` before now: one block later than it came, at the
            // same place in the block.
            const double age = static_cast<double>(now - m->nanos) * framesPerNano;
            // At 48000 Hz, a message 2 ms old is 96 frames old and lands at 256 - 96 = 160 in a
            // 256-frame block. Age 0 gives 256, clamped to 255; anything older than a block goes
            // to 0.
            const double at = std::floor(static_cast<double>(frames) - age);
            Pending& p = pending_[size_t(count++)];
            p.offset = static_cast<int32_t>(std::min(std::max(at, 0.0), static_cast<double>(frames - 1)));
            p.message = *m;
            source.queue.pop();
        }
    }
    // Insertion sort by frame: stable, so each source keeps its order, and
    // without allocation (std::stable_sort may allocate).
    for (int i = 1; i < count; ++i) {
        const Pending v = pending_[size_t(i)];
        int j = i - 1;
        // Strictly greater, so equal frames keep their order; otherwise a note-off and note-on at
        // the same frame could swap.
        while (j >= 0 && pending_[size_t(j)].offset > v.offset) {
            pending_[size_t(j + 1)] = pending_[size_t(j)];
            --j;
        }
        pending_[size_t(j + 1)] = v;
    }
    return count;
}

void PlayEngine::renderChunk(int from, int frames, int firstEvent, int lastEvent) {
    if (lastEvent > firstEvent) {
        VstEvents* list = reinterpret_cast<VstEvents*>(listStorage_.data());
        VstEvent** slots = list->events;  // storage reaches past the two declared entries
        int n = 0;
        for (int i = firstEvent; i < lastEvent; ++i, ++n) {
            const Pending& p = pending_[size_t(i)];
            VstMidiEvent& m = midi_[size_t(n)];
            std::memset(&m, 0, sizeof m);
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            // The plug-in counts from the start of its chunk: offset 160 in a chunk that starts at
            // 128 becomes 32.
            m.deltaFrames = p.offset - from;
            m.flags = kVstMidiEventIsRealtime;
            for (int b = 0; b < p.message.size; ++b) m.midiData[b] = static_cast<char>(p.message.data[b]);
            slots[n] = reinterpret_cast<VstEvent*>(&m);
        }
        list->numEvents = n;
        list->reserved = 0;
        // Events must arrive before the processReplacing() call whose frames they refer to.
        effect_->dispatcher(effect_, effProcessEvents, 0, 0, list, 0.0f);
        delivered_.fetch_add(n, std::memory_order_relaxed);
    }
    VstTimeInfo& t = hostState().time;
    t.samplePos = static_cast<double>(samplePos_);
    t.sampleRate = rate_;
    t.tempo = 120.0;
    // 120 beats a minute are 2 a second, so 96000 samples at 48000 Hz give position 4.
    t.ppqPos = static_cast<double>(samplePos_) / rate_ * 2.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
    // Cleared first, so an output the plug-in does not write is silent instead of repeating the
    // last chunk.
    for (int c = 0; c < outputs_; ++c) std::fill(outPtrs_[size_t(c)], outPtrs_[size_t(c)] + frames, 0.0f);
    effect_->processReplacing(effect_, inPtrs_.data(), outPtrs_.data(), frames);
    samplePos_ += frames;

    // Interleave into the device's buffer and follow the peaks.
    float* out = deviceOut_ + static_cast<size_t>(from) * size_t(deviceChannels_);
    for (int c = 0; c < deviceChannels_; ++c) {
        float peak = 0.0f;
        if (c < outputs_) {
            const float* src = outPtrs_[size_t(c)];
            for (int i = 0; i < frames; ++i) {
                float v = src[i];
                // NaN and infinity become silence, which keeps them from both the device and the
                // peak meter.
                if (!std::isfinite(v)) v = 0.0f;
                out[size_t(i) * size_t(deviceChannels_) + size_t(c)] = v;
                peak = std::max(peak, std::fabs(v));
            }
        } else {
            // Device channels with no matching plug-in output still need zeros, as the buffer may
            // hold anything.
            for (int i = 0; i < frames; ++i) out[size_t(i) * size_t(deviceChannels_) + size_t(c)] = 0.0f;
        }
        if (c < kMaxChannels) raiseTo(peaks_[c], peak);
    }
}

void PlayEngine::render(float* out, int frames, int channels, int64_t now, bool deviceReportedXrun) {
    if (deviceReportedXrun) xruns_.fetch_add(1, std::memory_order_relaxed);
    if (!out || frames <= 0 || channels <= 0) return;
    if (!effect_ || !effect_->processReplacing) {
        std::fill(out, out + size_t(frames) * size_t(channels), 0.0f);
        return;
    }
    deviceOut_ = out;
    deviceChannels_ = channels;
    const int count = gather(frames, now);
    int next = 0;
    for (int from = 0; from < frames; from += kChunkFrames) {
        const int n = std::min(kChunkFrames, frames - from);
        // Events are sorted and their offsets stay below `frames`, so each one falls into exactly
        // one chunk.
        int last = next;
        while (last < count && pending_[size_t(last)].offset < from + n) ++last;
        renderChunk(from, n, next, last);
        next = last;
    }
    blocks_.fetch_add(1, std::memory_order_relaxed);
    const int64_t spentNanos = monotonicNanos() - now;
    if (spentNanos > longest_.load(std::memory_order_relaxed)) longest_.store(spentNanos, std::memory_order_relaxed);
    const double spent = static_cast<double>(spentNanos) * 1e-9;
    // Time spent over the block's duration: 1 ms for 256 frames at 48000 Hz is 0.001 * 48000 /
    // 256, about 0.19.
    const double load = spent * rate_ / frames;
    const float previous = cpuLoad_.load(std::memory_order_relaxed);
    // Moves a twentieth of the way to the new load, so 0.1 followed by 0.3 shows 0.11 and single
    // spikes are smoothed.
    cpuLoad_.store(previous + 0.05f * (static_cast<float>(load) - previous), std::memory_order_relaxed);
}

float PlayEngine::takePeak(int channel) {
    if (channel < 0 || channel >= kMaxChannels) return 0.0f;
    // Reading also resets, so each call returns the highest peak since the one before; two readers
    // of one channel would take peaks from each other.
    return peaks_[channel].exchange(0.0f, std::memory_order_relaxed);
}
