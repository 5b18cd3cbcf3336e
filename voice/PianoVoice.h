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
    /// The longest fade out of a voice (PianoVoice::fadeOut), in samples.
    static constexpr int32_t kMaxFadeFrames = 2048;

    VoiceCommon();
    VoiceCommon(const VoiceCommon&) = delete;
    VoiceCommon& operator=(const VoiceCommon&) = delete;

    /// 16-byte aligned, kScratchFrames floats.
    float* scratch() { return scratch_->data; }
    /// kMaxFadeFrames floats, where a voice renders what it fades out.
    float* fadeScratch() { return fadeScratch_->data; }
    double partialRatio = 6.0;

private:
    struct alignas(16) Buffer {
        float data[kScratchFrames];
    };
    struct alignas(16) FadeBuffer {
        float data[kMaxFadeFrames];
    };
    Aligned16<Buffer> scratch_;
    Aligned16<FadeBuffer> fadeScratch_;
};

/// Where a voice's pitch and brightness modulation stands.
struct VoiceModulation {
    /// Pitch offset in cents (the wheels, a host's per-note tuning).
    float bendCents = 0.0f;
    /// 0..1: the key's pressure, or its brightness, whichever is higher;
    /// multiplies Drive by 1 + PressureDrive x.
    float brightness = 0.0f;
    bool operator==(const VoiceModulation& o) const { return bendCents == o.bendCents && brightness == o.brightness; }
    bool operator!=(const VoiceModulation& o) const { return !(*this == o); }
};

/// The sound of one note: an excitation impulse, scaled by velocity, rings
/// twelve tuned resonators (three banks) at the partials of a struck tine.
/// Bank 0 (fundamental and the partial near six) is faded in and driven;
/// banks 1 and 2 are added undriven; the sum passes the key-tracking lowpass
/// and the envelope.
class PianoVoice final : public ModuleParameters {
public:
    static constexpr float kRampStep = 0.022f;
    static constexpr int kBanks = 3;
    /// How long a voice takes to fade out when it is stolen or cut off.
    static constexpr double kFadeSeconds = 0.003;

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

    /// The key the decay times are given for; FKeyDecay and HKeyDecay scale
    /// them by 2^(-amount (key - kDecayReferenceKey) / 12).
    static constexpr int32_t kDecayReferenceKey = 60;
    /// The longest decay key scaling gives a resonator, in seconds.
    static constexpr double kLongestScaledDecay = 60.0;

    /// `decay` scaled for `key` by `amount` per octave: exactly `decay` at
    /// amount 0.
    static float keyScaledDecay(float decay, float amount, int32_t key);
    /// The level a note of velocity value `value` (0..1, after VeloDepth and
    /// VeloCurve) sounds at with VeloRange `rangeDb`, behind the drive:
    /// 10^(-rangeDb (1 - value) / 20), exactly 1 at range 0.
    static float velocityLevel(float value, float rangeDb);

    /// The keys where Spread puts a voice fully to one side: below
    /// kDecayReferenceKey - kSpreadKeys to the left, above
    /// kDecayReferenceKey + kSpreadKeys to the right.
    static constexpr int32_t kSpreadKeys = 36;
    /// The side weight of `key` at `spread`: the voice adds its sound times
    /// (1 + w) to the left and (1 - w) to the right, so that left and right
    /// together carry the sound without spread. Exactly 0 at spread 0.
    static float sideWeight(int32_t key, float spread);

    /// Binds the 21 parameters to their identities and applies them.
    void bindParameters();

    /// Kind 0 only: gate above 0 starts a note, otherwise the key goes up
    /// (its value the release velocity, 0..1). A note started on a voice that
    /// still sounds fades the old sound out (fadeOut) while the new note
    /// begins at once. `tuningCents` is the key's distance from equal
    /// temperament (a microtuning), `modulation` where its pitch and
    /// brightness modulation stand at the start.
    using Modulation = VoiceModulation;
    void noteEvent(const EngineEvent& event, double tuningCents = 0.0, const Modulation& modulation = {});
    /// Moves the sounding note's pitch and brightness at once, envelope and
    /// resonator states untouched: the resonators are retuned, the drive
    /// reshaped. `bendRatio` is 2^(m.bendCents / 1200). Only what changed is
    /// recomputed; the resonators' coefficients of a bend that leaves the
    /// same resonators sounding wait until the voice renders or is gathered
    /// (settleModulation), as a renderer holding it computes them itself.
    void modulate(Modulation m, float bendRatio);
    /// The coefficients of the latest bend into the banks.
    void settleModulation();
    /// The fundamental the partials are at (bent).
    float bentFundamental() const { return fundamental_; }
    const Modulation& modulation() const { return modulation_; }
    /// The sounding note's key and MIDI channel.
    int32_t note() const { return note_; }
    int32_t channel() const { return channel_; }
    void setChannel(int32_t channel) { channel_ = channel; }
    /// Adds `count` samples of the voice into `target` (count <= 16384) and,
    /// where `side` is not null, the samples times sideWeight() into `side`.
    /// The fade of an earlier sound is not included: see renderFade.
    void render(float* target, int32_t count) { render(target, nullptr, count); }
    void render(float* target, float* side, int32_t count);

    /// Ends the sound without a step: the voice's next kFadeSeconds of
    /// samples, faded out linearly, wait in its fade buffer (with what is
    /// left of an earlier fade), and the voice is finished at once, ready for
    /// a new note. Nothing to do on a finished voice.
    void fadeOut();
    /// Adds the next `count` samples of the fade (zeros past its end).
    void renderFade(float* target, int32_t count) { renderFade(target, nullptr, count); }
    /// The same, and the fade's side into `side` where that is not null.
    void renderFade(float* target, float* side, int32_t count);
    /// Samples of the fade still to come.
    bool fading() const { return fadeRemaining_ > 0; }

    bool finished() const { return finished_; }
    /// Samples the voice can sound on once its note ends: the release from
    /// full level, or the fade of a cut-off note where that is longer.
    double tailFrames() const;
    /// Every recursive state of the voice is finite and within
    /// statecheck::kLimit (a few instructions: checked once per block).
    bool stateIsSound() const;
    /// Clears every state and silences the voice at once, without a fade (any
    /// fade still to come is dropped): it is finished, its key up, and the
    /// next note starts it as from rest. For state that must not be heard.
    void recover();
    float keyLevel() const { return keyLevel_; }
    void setSustain(bool on) { sustain_ = on; }
    bool sustain() const { return sustain_; }
    const VoiceEnvelope& envelope() const { return envelope_; }
    /// Puts the envelope straight into its release, whatever its state (the
    /// sustain pedal's rule for keys that are up).
    void releaseEnvelope();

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
    /// The side weight of the current note (sideWeight).
    float side() const { return side_; }
    bool useSimd() const { return useSimd_; }

    const ResonatorBank& bank(int i) const { return banks_[i]; }
    const DriveShaper& drive() const { return drive_; }
    const VoiceLowpass& lowpass() const { return lowpass_; }

    /// Advances after every change to the voice's coefficients or state made
    /// by its own operations, once the change is complete: VoiceLanes keeps a
    /// voice's state in its lanes from one call to the next while the
    /// revision stands.
    uint32_t revision() const { return revision_.load(std::memory_order_acquire); }
    /// Advances when modulate bent a sounding note away from its own pitch
    /// (or changed its brightness): the resonators' recursion coefficients
    /// a1 and the drive moved, the other coefficients and the states stand.
    /// A renderer holding the voice may take those over in place.
    uint32_t modulationRevision() const { return modulationRevision_; }
    /// Advance with modulationRevision where that modulation also changed
    /// the drive's settings (its gain, or an oversampled form's weights), or
    /// which resonators sound (their enabled flags and masked gains; the
    /// states of those that changed are zero, ResonatorBank).
    uint32_t driveRevision() const { return driveRevision_; }
    uint32_t layoutRevision() const { return layoutRevision_; }

    /// What renderers that run several voices side by side in vector lanes
    /// (VoiceLanes) take from a voice and give back: its kernels' states and
    /// what decides which resonators sound. Exported before a run; the run's
    /// result is imported after it. Importing takes the values a run advances
    /// (the outputs of the resonators the voice hears, pending excitation and
    /// offsets, the lowpass output, the envelope's level and state, the onset
    /// ramp, the drive's history, finished); the settings stay the voice's own, which cannot have
    /// changed since the export without advancing the revision (or, for
    /// which resonators sound, layoutRevision, whose change the renderer
    /// records in the state it holds). Importing is
    /// a change like any other (the revision advances); a renderer that keeps
    /// the state it imported takes the revision again afterwards.
    struct LaneState {
        ResonatorBank::State banks[kBanks];
        DriveShaper::State drive;
        VoiceLowpass::State lowpass;
        VoiceEnvelope::State envelope;
        float onsetRamp = 1.0f;
        float side = 0.0f;
        // Bank 1's first resonator carries gain 0 for good.
        bool bank1LeadSilent = false;
        bool finished = true;
    };
    void exportLaneState(LaneState& out) const;
    void importLaneState(const LaneState& in);

    // Parameter values (real units), the targets of the records.
    float coarse = 0.0f, fineTune = 0.0f, fDecay = 4.01f, hDecay = 0.125875f, fGain = 2.33985f,
          hGain = 0.0068752f, driveAmount = 1.5f, sym = 0.3f, detune = 0.0f, releaseTime = 0.128851f,
          decayTime = 0.20361f, floorLevel = 0.485941f, bandwidth = 1.0f, fKeyDecay = 0.0f, hKeyDecay = 0.0f,
          darken = 0.0f, darkTime = 0.5f, veloRange = 0.0f, spread = 0.0f, releaseVelocity = 0.0f,
          pressureDrive = 0.0f;

private:
    // Only the audio thread changes a voice, so the revision needs no
    // read-modify-write: a plain release store publishes it.
    void changed() { revision_.store(revision_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    /// Recomputes what depends on parameter `id` after its value has been
    /// stored.
    void applyParameter(int32_t id) override;

    void startNote(int32_t note, float value, double tuningCents);
    /// Gives the drive the resonators of bank 0 it is fed with (its
    /// oversampled form's weights). Call after every change of bank 0's
    /// frequencies, decays or gains, also on a sounding note: stale weights
    /// would take the half-sample value of another pitch. Nothing to do
    /// where the drive runs its plain form.
    void updateDriveBand();
    /// The banks' decays from FDecay, HDecay and their key scaling for the
    /// current key.
    void applyDecays();
    /// The partials of the note's own pitch, every coefficient afresh (a new
    /// note, a new rate, a bend back to the centre).
    void tuneResonators();
    /// tuneResonators, then the bend that modulation_ holds.
    void tuneWithBend();
    /// The partials at fundamental_ by the banks' bend.
    void bendResonators();
    /// The fundamentals between which the same resonators sound as now.
    void findLayoutRange();
    void applyDrive();
    void applyRelease();
    int32_t fadeFrames() const;

    // What the glide's every step reads and writes (modulate, and the
    // renderers following it), side by side.
    std::atomic<uint32_t> revision_{0};
    uint32_t modulationRevision_ = 0;
    uint32_t driveRevision_ = 0;
    uint32_t layoutRevision_ = 0;
    Modulation modulation_;
    // The note's own (unbent) fundamental; fundamental_ is where the bend has
    // it. The banks' coefficients lag behind while bendWaiting_.
    float fundamental_ = 0.0f;
    float noteFundamental_ = 0.0f;
    float layoutLow_ = 0.0f, layoutHigh_ = 0.0f;
    int32_t channel_ = 0;
    bool finished_ = true;
    bool bendWaiting_ = false;

    ResonatorBank banks_[kBanks];
    DriveShaper drive_;
    VoiceLowpass lowpass_;
    VoiceEnvelope envelope_;
    float keyLevel_ = 0.0f;
    bool sustain_ = false;
    float noteCents_ = 0.0f;
    int32_t key_ = kDecayReferenceKey;
    float side_ = 0.0f;
    // The note's pitch before modulation: Coarse, FineTune, key and tuning.
    double pitchCents_ = 0.0;
    int32_t note_ = -1;
    // The release time's factor from the key's release velocity.
    float releaseScale_ = 1.0f;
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
    // The fade out of an earlier sound: fadeRemaining_ samples from fadePos_.
    std::unique_ptr<float[]> fade_;
    std::unique_ptr<float[]> fadeSide_;  // the fade times its sounds' side weights
    int32_t fadePos_ = 0;
    int32_t fadeRemaining_ = 0;
};
