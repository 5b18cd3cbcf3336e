#pragma once
#include <cstdint>

#include "dsp/StateCheck.h"
#include "engine/HostTransport.h"
#include "engine/ModuleParameters.h"

/// Free-running or tempo-synchronised triangle / sine oscillator with a
/// mod-wheel rate offset. The phase runs in (-1, 1] and spans 2 per cycle; it
/// is never reset by notes or programs. When the host's transport starts it
/// restarts (at 0, or, synchronised, where the song position puts it), and
/// while the song plays a synchronised one follows the song position (unless
/// the wheel speeds it up), so two renders of one song start and run alike.
/// While the transport stands it runs freely.
///
/// Parameters: Speed, Sync, Wave, WheelSpeed, bound to one oscillator's
/// identities (the tremolo's or the filter's).
///   free (Sync 0):        rate = (Speed + wheel * WheelSpeed) * 10 + 0.01 Hz
///   synchronised (Sync k): rate = tempo / 240 * cycles[k] + wheel * WheelSpeed * 10 Hz
class Lfo final : public ModuleParameters {
public:
    static constexpr int32_t kSyncEntries = 31;
    /// Beats per minute to whole notes per second.
    static constexpr double kTempoScale = 1.0 / 240.0;
    /// Tempo used while no tempo source is set.
    static constexpr double kDefaultTempo = 120.0;

    /// Oscillator cycles per whole note for Sync entry k (1..30); 0 for entry
    /// 0 (free running) and for indexes outside the table.
    static double syncCycles(int32_t k);

    Lfo() = default;

    /// Binds Speed, Sync, Wave, WheelSpeed to the identities of one of the
    /// instrument's oscillators and applies them.
    void bindParameters(const param::LfoIds& ids);
    /// Recomputes what depends on parameter `id` (one of the bound four)
    /// after its value has been stored.
    void applyParameter(int32_t id) override;

    /// The shell's tempo: `bpm` is read once per render call. Either may be
    /// null (the tempo is then 120).
    void setTempoSource(const bool* changed, const double* bpm);
    /// Mod-wheel position 0..1; the rate is recomputed.
    void setWheel(float value01);
    /// Ignores rates that are not finite and positive; the rate is recomputed.
    void setSampleRate(double rate);
    void setUseSse(bool flag) { useSse_ = flag; }
    /// Phase back to 0 (the rate is kept).
    void reset();
    /// At the start of a block: the transport's start restarts the phase; a
    /// playing song sets it from its position when synchronised (phase 0 at
    /// position 0, Sync's cycles per whole note on from there).
    void followTransport(const HostTransport& t);
    /// The phase at a song position of `quarters` for Sync entry k (1..30).
    static float phaseAtPosition(double quarters, int32_t k);
    /// The phase is finite (a NaN phase would never wrap again).
    bool stateIsSound() const { return statecheck::sound(phase_); }

    /// Moves the phase on by `count` samples exactly as render would, without
    /// the values (an oscillator runs on while nothing needs its output).
    void advance(int32_t count);
    /// Writes `count` oscillator values in about [-1, 1] (the polynomial sine
    /// reaches about -1.0018 at the trough). Reads the tempo once.
    void render(float* out, int32_t count);

    double rate() const { return rate_; }
    float increment() const { return increment_; }
    float phase() const { return phase_; }
    int32_t syncIndex() const { return syncIndex_; }
    bool isSine() const { return sine_; }
    float wheel() const { return wheel_; }
    double sampleRate() const { return fs_; }

private:
    double currentTempo() const;
    param::LfoIds ids_ = param::kTremoloLfo;
    void updateRate();
    /// The rate for this call (a synchronised one follows the tempo).
    void followTempo();

    double fs_ = 44100.0;
    double invFs_ = 1.0 / 44100.0;
    float speed_ = 0.0f;
    float wheelSpeed_ = 0.0f;
    float wave_ = 0.0f;
    float sync_ = 0.0f;
    float increment_ = 0.0f;
    float phase_ = 0.0f;
    float wheel_ = 0.0f;
    double rate_ = 0.0;
    double lastTempo_ = 0.0;
    int32_t syncIndex_ = 0;
    bool sine_ = false;
    bool useSse_ = false;
    const bool* tempoChanged_ = nullptr;
    const double* tempoBpm_ = nullptr;
};
