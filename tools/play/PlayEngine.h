#pragma once
// The real-time side of the player: MIDI from several producer threads (one
// lock-free queue each) placed at frame offsets from their arrival times,
// the plug-in's processEvents and processReplacing, and the figures the
// window shows (CPU load, peak levels, xruns). render() runs on the audio
// thread and neither locks, allocates nor enters the kernel: its only clock
// reads are the monotonic clock, which Linux serves in user space.
#include <atomic>
#include <cstdint>
#include <vector>

#include "tools/play/SpscQueue.h"
#include "vst/AEffect.h"

/// Nanoseconds of the monotonic clock (the time base of MIDI arrival times).
int64_t monotonicNanos();

/// One short MIDI message with the time it arrived.
struct TimedMidi {
    int64_t nanos = 0;
    uint8_t data[3] = {0, 0, 0};
    uint8_t size = 0;
};

class PlayEngine {
public:
    static constexpr int kMaxSources = 32;        ///< MIDI inputs and the window's own
    static constexpr int kQueueSize = 1024;       ///< messages waiting per source
    static constexpr int kMaxEventsPerBlock = 1024;
    static constexpr int kChunkFrames = 4096;     ///< longer device blocks render in pieces
    static constexpr int kMaxChannels = 8;

    explicit PlayEngine(AEffect* effect);
    PlayEngine(const PlayEngine&) = delete;
    PlayEngine& operator=(const PlayEngine&) = delete;

    // --- Set-up (not while the audio thread renders) ---------------------
    /// Tells the plug-in the rate and block size and resumes it.
    void start(double sampleRate, int blockSize);
    /// Suspends the plug-in (effStopProcess, effMainsChanged 0).
    void stop();
    double sampleRate() const { return rate_; }

    // --- Producers (each source has one producer thread at a time) --------
    /// Claims a free source; -1 when all are taken.
    int claimSource();
    void releaseSource(int source);
    /// Queues a message of up to three bytes from `source`; false when its
    /// queue is full (the message is dropped and counted).
    bool push(int source, const TimedMidi& message);

    // --- Audio thread -----------------------------------------------------
    /// Renders `frames` frames into `out` (`channels` interleaved; the
    /// plug-in's outputs beyond them are dropped, missing ones are silent).
    /// Messages that arrived up to one block before `now` are placed at the
    /// frame where they arrived, so their timing survives the block; older
    /// ones go to frame 0, those after `now` wait for the next block.
    void render(float* out, int frames, int channels, int64_t now, bool deviceReportedXrun);

    // --- Figures for other threads ------------------------------------------
    /// Highest absolute sample of `channel` since the last call.
    float takePeak(int channel);
    /// Render time over block time, smoothed (1 = the whole block).
    float cpuLoad() const { return cpuLoad_.load(std::memory_order_relaxed); }
    long xruns() const { return xruns_.load(std::memory_order_relaxed); }
    /// The longest render of one block so far, in nanoseconds.
    int64_t longestBlockNanos() const { return longest_.load(std::memory_order_relaxed); }
    long dropped() const { return dropped_.load(std::memory_order_relaxed); }
    int64_t blocksRendered() const { return blocks_.load(std::memory_order_relaxed); }
    /// Messages passed to the plug-in so far.
    int64_t eventsDelivered() const { return delivered_.load(std::memory_order_relaxed); }

private:
    struct Pending {
        int32_t offset;
        TimedMidi message;
    };
    struct Source {
        SpscQueue<TimedMidi, kQueueSize> queue;
        std::atomic<bool> claimed{false};
    };

    int gather(int frames, int64_t now);
    void renderChunk(int from, int frames, int firstEvent, int lastEvent);

    AEffect* effect_;
    double rate_ = 44100.0;
    int outputs_ = 0;
    std::vector<Source> sources_;
    std::vector<Pending> pending_;
    std::vector<VstMidiEvent> midi_;
    std::vector<unsigned char> listStorage_;
    std::vector<std::vector<float>> outBuffers_;
    std::vector<float*> outPtrs_;
    std::vector<float> silence_;
    std::vector<float*> inPtrs_;
    float* deviceOut_ = nullptr;
    int deviceChannels_ = 0;
    int64_t samplePos_ = 0;

    std::atomic<float> peaks_[kMaxChannels];
    std::atomic<float> cpuLoad_{0.0f};
    std::atomic<long> xruns_{0};
    std::atomic<long> dropped_{0};
    std::atomic<int64_t> blocks_{0};
    std::atomic<int64_t> longest_{0};
    std::atomic<int64_t> delivered_{0};
};
