#pragma once
#include <cstdint>
#include <memory>

#include "dsp/Aligned.h"

class PianoVoice;

/// Renders several piano voices side by side, one voice per vector lane, with
/// exactly the arithmetic of each voice's own 4-wide path: every voice's
/// samples, and its state afterwards, are those that PianoVoice::render gives
/// (up to the sign of zero). Only the order in which the voices are summed
/// into the target differs from calling PianoVoice::render on each in turn,
/// so the mix equals that within float rounding. Resonators that contribute
/// nothing in every lane of a group (above 0.49 fs, or bank 1's silent first
/// one) are skipped; one that a lane's voice does not hear runs silent in that
/// lane. Either way it holds nothing: a disabled resonator's state is zero on
/// every path (ResonatorBank).
///
/// One resonator alone is bound by the latency of its recurrence; voices side
/// by side in the lanes, and several resonators (of one group or of two) in
/// each loop, keep the arithmetic units busy.
/// A group's lanes keep their voices' state from one call to the next, and
/// are gathered again only when a voice changes (PianoVoice::revision) or the
/// groups are formed differently. Call only where the processor has SSE.
class VoiceLanes {
public:
    /// Voices per batch: each batch of voices (in pitch order) has working
    /// storage of its own, so its groups stay resident from call to call.
    static constexpr int32_t kBatchVoices = 16;
    static constexpr int32_t kBatches = 4;
    static constexpr int32_t kMaxVoices = kBatchVoices * kBatches;
    /// Samples per pass through the pipeline; longer segments are split.
    static constexpr int32_t kChunk = 256;

    VoiceLanes();
    ~VoiceLanes();
    VoiceLanes(const VoiceLanes&) = delete;
    VoiceLanes& operator=(const VoiceLanes&) = delete;

    /// Where a renderer's caller moves its voices inside a call: at each step
    /// (PianoVoice::modulate on any of them), the lanes take up what moved.
    class Steps {
    public:
        /// Frames from `at` (into the call) to the next step (at least 1).
        virtual int32_t untilStep(int32_t at) = 0;
        /// The step at frame `at` of the call.
        virtual void step(int32_t at) = 0;

    protected:
        ~Steps() = default;
    };

    /// Adds `length` samples of voices[0..count) into target, as
    /// voices[i]->render(target, length) would in turn. count <= kMaxVoices.
    void render(PianoVoice* const* voices, int32_t count, float* target, int32_t length) {
        render(voices, count, target, nullptr, length);
    }
    /// The same, and, where `side` is not null, their sides into it, as
    /// voices[i]->render(target, side, length) would; with `steps`, as
    /// rendering each stretch between two steps with a call of its own, the
    /// step between them, would.
    void render(PianoVoice* const* voices, int32_t count, float* target, float* side, int32_t length,
                Steps* steps = nullptr);

    /// How the lanes are encoded: four voices per SSE vector, or eight per
    /// 256-bit AVX vector (four or fewer voices then take the 4-wide SSE
    /// groups, which are faster for them). Both run the same single-precision
    /// operations in every lane and sum the voices in the same order: the
    /// samples are the same.
    enum class Encoding { kSse, kAvx };
    /// kAvx falls back to kSse where the processor or the system lacks AVX.
    void setEncoding(Encoding e) { encoding_ = (e == Encoding::kSse || avxAvailable_) ? e : Encoding::kSse; }
    Encoding encoding() const { return encoding_; }
    void setUseAvx(bool flag) { setEncoding(flag ? Encoding::kAvx : Encoding::kSse); }
    bool useAvx() const { return encoding_ != Encoding::kSse; }

    struct Work;

private:
    static void gather(Work& w, int32_t group, PianoVoice* const* voices, const int32_t* positions, int32_t lanes);
    static void scatter(Work& w, int32_t group, int32_t length);
    /// The group still holds these voices, in these lanes, unchanged since it
    /// gave them back.
    static bool resident(const Work& w, int32_t group, PianoVoice* const* voices, const int32_t* positions,
                         int32_t lanes);
    /// A resident group takes over the coefficients a1, the drive and the
    /// resonators that sound of voices that were modulated since
    /// (PianoVoice::modulationRevision, driveRevision, layoutRevision).
    static void followModulation(Work& w, int32_t group);
    /// The resonators lane j's voice hears now, into the lane.
    static void followLayout(Work& w, int32_t group, int32_t j);

    /// The groups of one batch formed (or kept) for a call.
    void prepareBatch(Work& w, PianoVoice* const* voices, const int32_t* order, int32_t count);
    static void renderPiece(Work& w, float* target, float* side, int32_t length);
    /// After an odd number of samples the offsets' signs swap places.
    static void flipParity(Work& w, int32_t group);

    std::unique_ptr<Aligned32<Work>> work_[kBatches];
    bool avxAvailable_ = false;
    Encoding encoding_ = Encoding::kSse;
};
