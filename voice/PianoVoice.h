#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "dsp/Aligned.h"
#include "dsp/DriveShaper.h"
#include "dsp/ResonatorBank.h"
#include "dsp/VoiceEnvelope.h"
#include "dsp/VoiceLowpass.h"
#include "engine/EngineEvent.h"
#include "engine/ModuleParameters.h"

/// What the voices of one engine share: the scratch buffer that one voice at a
/// time renders into, and the ratio of the partial near six times the
/// fundamental (set by Detune).
class VoiceCommon {
public:
    static constexpr int32_t kScratchFrames = 16384;

    VoiceCommon();
    VoiceCommon(const VoiceCommon&) = delete;
    VoiceCommon& operator=(const VoiceCommon&) = delete;

    /// 16-byte aligned, kScratchFrames floats.
    float* scratch() { return scratch_->data; }
    double partialRatio = 6.0;

private:
    struct alignas(16) Buffer {
        float data[kScratchFrames];
    };
    Aligned16<Buffer> scratch_;
};

/// The sound of one note: an excitation impulse, scaled by velocity, rings
/// twelve tuned resonators (three banks) at the partials of a struck tine.
/// Bank 0 (fundamental and the partial near six) is faded in and driven;
/// banks 1 and 2 are added undriven; the sum passes the key-tracking lowpass
/// and the envelope.
class PianoVoice final : public ModuleParameters {
public:
    enum ParameterOffset : int32_t {
        kCoarse = 0,
        kFineTune,
        kFDecay,
        kHDecay,
        kFGain,
        kHGain,
        kDrive,
        kSym,
        kDetune,
        kRelease,
        kTime,
        kLevel,
        kBw,
        kParameterCount
    };
    static constexpr float kRampStep = 0.022f;
    static constexpr int kBanks = 3;

    PianoVoice();
    // The parameter records point into this object.
    PianoVoice(const PianoVoice&) = delete;
    PianoVoice& operator=(const PianoVoice&) = delete;

    /// The engine's shared scratch and partial ratio; must be set before the
    /// first render.
    void setCommon(VoiceCommon* common) {
        common_ = common;
        changed();
    }

    /// Registers the 13 parameters from firstIndex and applies them; answers
    /// the last index (inclusive).
    int32_t registerParameters(int32_t firstIndex);

    /// Kind 0 only: gate above 0 starts a note, otherwise the key goes up.
    void noteEvent(const EngineEvent& event);
    /// Adds `count` samples of the voice into `target` (count <= 16384).
    void render(float* target, int32_t count);

    bool finished() const { return finished_; }
    float keyLevel() const { return keyLevel_; }
    void setSustain(bool on) { sustain_ = on; }
    bool sustain() const { return sustain_; }
    /// Non-const access to the kernels counts as a change (see revision()).
    VoiceEnvelope& envelope() {
        changed();
        return envelope_;
    }
    const VoiceEnvelope& envelope() const { return envelope_; }

    void setSampleRate(double rate);
    void setBlockSize(int32_t frames) { blockSize_ = frames; }
    /// Chooses the 4-wide paths of the banks and the drive.
    void setUseSimd(bool flag);
    void setUseSimd2(bool flag) { useSimd2_ = flag; }
    void setTempoSource(const bool* changed, const double* bpm) {
        tempoChanged_ = changed;
        tempoBpm_ = bpm;
    }

    /// The current note's tuning and fundamental.
    float noteCents() const { return noteCents_; }
    float fundamental() const { return fundamental_; }
    float onsetRamp() const { return onsetRamp_; }
    bool useSimd() const { return useSimd_; }

    ResonatorBank& bank(int i) {
        changed();
        return banks_[i];
    }
    const ResonatorBank& bank(int i) const { return banks_[i]; }
    DriveShaper& drive() {
        changed();
        return drive_;
    }
    const DriveShaper& drive() const { return drive_; }
    VoiceLowpass& lowpass() {
        changed();
        return lowpass_;
    }
    const VoiceLowpass& lowpass() const { return lowpass_; }

    /// Advances after every change to the voice's coefficients or state made
    /// through its own operations or its non-const kernel accessors, once the
    /// change is complete: VoiceLanes keeps a voice's state in its lanes from
    /// one call to the next while the revision stands.
    uint32_t revision() const { return revision_.load(std::memory_order_acquire); }

    // Parameter values (real units), the targets of the records.
    float coarse = 0.0f, fineTune = 0.0f, fDecay = 4.01f, hDecay = 0.125875f, fGain = 2.33985f,
          hGain = 0.0068752f, driveAmount = 1.5f, sym = 0.3f, detune = 0.0f, releaseTime = 0.128851f,
          decayTime = 0.20361f, floorLevel = 0.485941f, bandwidth = 1.0f;

private:
    friend class VoiceLanes;

    void changed() { revision_.fetch_add(1, std::memory_order_release); }
    /// Recomputes what depends on the parameter at `offset` after its value
    /// has been stored.
    void applyParameter(int32_t offset) override;

    void startNote(int32_t note, float value);

    ResonatorBank banks_[kBanks];
    DriveShaper drive_;
    VoiceLowpass lowpass_;
    VoiceEnvelope envelope_;
    bool finished_ = true;
    float keyLevel_ = 0.0f;
    bool sustain_ = false;
    float noteCents_ = 0.0f;
    float fundamental_ = 0.0f;
    float onsetRamp_ = 1.0f;
    bool useSimd_ = false;
    bool useSimd2_ = false;
    // Bank 1's first resonator carries gain 0 once HGain has been applied,
    // and nothing raises it again.
    bool bank1LeadSilent_ = false;
    double fs_ = 44100.0;
    double invFs_ = 1.0 / 44100.0;
    int32_t blockSize_ = 256;
    const bool* tempoChanged_ = nullptr;
    const double* tempoBpm_ = nullptr;
    VoiceCommon* common_ = nullptr;
    std::atomic<uint32_t> revision_{0};
};
