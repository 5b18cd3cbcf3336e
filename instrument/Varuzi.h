#pragma once
#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "effects/LinearRamp.h"
#include "effects/LowCut.h"
#include "effects/ResonantFilter.h"
#include "effects/ShelfEq.h"
#include "effects/Tremolo.h"
#include "engine/ParameterHandoff.h"
#include "engine/ParameterTable.h"
#include "engine/PellinBase.h"
#include "instrument/VoiceAllocator.h"
#include "voice/PianoVoice.h"
#include "voice/VoiceLanes.h"

/// The instrument engine: 16 piano voices, the voice allocator, the effect
/// chain (low-cut, equaliser, resonant filter, tremolo) and four parameters
/// of its own (Voices, Gain, VeloDepth, VeloCurve).
///
/// Parameters are the rows of the parameter table (engine/ParameterTable.h):
/// the engine binds its own four at construction, setupModules has the voices
/// (all 16 share the voice identities) and the effect modules bind theirs;
/// each row names its owner.
///
/// Threads: parameters, program text and resume may come from any thread;
/// they hand their values over (ParameterHandoff) and answer queries at once.
/// The render, on the audio thread, applies what was handed over at the start
/// of each block and is the only writer of the voices' and modules' state.
/// Parameter changes queued with the block's events (EngineEvent::kParameter)
/// are applied by the render at their own frames, by the same path.
/// At the end of each block a voice or an effect whose state has gone
/// non-finite or absurdly large is cleared, so one fault never silences the
/// instance for good.
struct MTSClient;

class Varuzi : public PellinBase {
public:
    /// The pool of voices; Voices chooses 1..16 of them, Polyphony up to all.
    static constexpr int32_t kVoiceCount = param::kMaxPolyphony;
    /// What Voices reaches (and Polyphony's neutral value).
    static constexpr int32_t kVoicesMaximum = 16;
    /// The voices' pitch and brightness glide towards the wheels', the key
    /// pressures' and the per-note expressions' values in steps of about
    /// kModulationStepSeconds (a power of two of frames: 128 at 44.1 and
    /// 48 kHz), counted from the instance's first frame, so that the steps
    /// fall on the same frames whatever the host's block size.
    static constexpr double kModulationStepSeconds = 128.0 / 44100.0;
    int32_t modulationStep() const { return modulationStep_; }
    /// The glide's time constant.
    static constexpr double kGlideSeconds = 0.005;
    static constexpr int32_t kBufferFrames = 16384;
    static constexpr int32_t kMaxRenderFrames = kBufferFrames - 1;
    static constexpr int32_t kParameterCount = param::kParameterCount;

    /// How the voices are rendered when the 4-wide paths are in use: side by
    /// side in vector lanes, or one voice at a time through each voice's own
    /// 4-wide kernels (the reference the lanes reproduce). Without SSE the
    /// voices always render one at a time on the scalar paths.
    enum class VoiceLayout { kLanes, kOneAtATime };

    Varuzi();
    ~Varuzi() override;
    Varuzi(const Varuzi&) = delete;
    Varuzi& operator=(const Varuzi&) = delete;

    void setSampleRate(double rate) override;
    void setBlockSize(int32_t frames) override;
    void setupModules() override;
    bool hasParameter(int32_t index) override;
    int32_t getModuleFirstParameter(int32_t module) override;
    int32_t getModuleLastParameter(int32_t module) override;
    bool isModuleAppendedParameter(int32_t module, int32_t index) override;
    void setParameterFromText(int32_t index, const std::string& text) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    std::string getParameterName(int32_t index) override;
    std::string getParameterLabel(int32_t index) override;
    std::string getParameterDisplay(int32_t index) override;
    float getParameterValue(int32_t index) override;
    GuiDescription* getGuiDescription(int32_t page) override;
    void readParameters(std::istream& stream) override;
    void writeParameters(std::ostream& stream) override;
    bool readParameters(std::istream& stream, std::vector<float>& values) override;
    void writeParameters(std::ostream& stream, const std::vector<float>& values) override;
    bool readParameters(std::istream& stream, std::vector<float>& values, std::string& tuning) override;
    void writeParameters(std::ostream& stream, const std::vector<float>& values, const std::string& tuning) override;
    /// Handed over key by key; notes struck from the next block on take it.
    void setTuning(const KeyboardTuning& tuning) override;
    std::string hostTuningName() override;
    /// Audio thread: the distance from equal temperament of `key` that notes
    /// take now (NaN: the key does not sound).
    float keyTuning(int32_t key) const { return key >= 0 && key < KeyboardTuning::kKeys ? keyTuning_[key] : 0.0f; }
    void setUseSse(bool flag) override;
    void setUseSse2(bool flag) override;
    /// Stored and, once the modules are set up, handed on to the voices and
    /// both oscillators at once (it normally comes before setupModules).
    void setTempoSource(const bool* changed, const double* bpm) override;
    void setMidiLearnMap(MidiLearnMap* map) override;
    const std::string& getMidiLearnKey(int32_t index) override;
    const Parameter* getParameterRecord(int32_t index) override { return findParameter(index); }
    /// Read on the thread that sets a parameter: a value set while the flag
    /// is raised is applied as part of a program load.
    void setLoadedParameter(int32_t index, float value) override;
    void getModuleArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
    int32_t getModuleClipboardSlot(int32_t module) override;
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    /// Any thread: the next block starts with every effect's state cleared.
    void resume() override;
    /// The longest release of a voice, then the low-cut, the equaliser and,
    /// when on, the filter ringing out one after the other, each until the
    /// render would stop it. Follows the values as the render last applied
    /// them (and the rate).
    int32_t getTailFrames() override { return tailFrames_.load(std::memory_order_relaxed); }

    /// Audio thread: applies every value handed over since the last block.
    /// The render calls it first; a caller that drives the engine without a
    /// host (a test, a tool) may call it between blocks, on the thread that
    /// renders, to have the sound state follow at once.
    void applyPendingParameters();

    /// The program text's version item.
    static const char* versionText() { return param::currentProgramTextVersion().text; }

    // Inspection and test hooks.
    void setVoiceLayout(VoiceLayout layout) { layout_ = layout; }
    VoiceLayout voiceLayout() const { return layout_; }
    VoiceLanes& voiceLanes() { return lanes_; }
    PianoVoice& voice(int32_t i) { return voices[i]; }
    const VoiceAllocator& allocator() const { return voiceAllocator; }
    Tremolo& tremoloModule() { return tremolo; }
    ResonantFilter& filterModule() { return filter; }
    ShelfEq& equaliserModule() { return equaliser; }
    float linearGain() const { return gainLinear; }
    bool sustainOn() const { return sustain; }
    /// The polyphony the render loop uses (Voices as last applied).
    int32_t renderedVoices() const { return activeVoices_; }

private:
    /// Calls visit(record, isOwn) for every record in program-text order.
    template <class Visit>
    void forEachProgramRecord(Visit&& visit);
    /// Reads the program text's items, handing each record its value text to
    /// apply(record, text), and the tuning item's stored form to `tuning`;
    /// false when the text ends inside an item.
    template <class Apply>
    bool readProgramText(std::istream& stream, Apply&& apply, std::string* tuning);
    /// Audio thread: the real value of parameter `index` into the record and
    /// every voice or module that takes it; `loaded` marks a value a program
    /// load set.
    void applyValue(int32_t index, float value, bool loaded);
    /// Audio thread: a parameter change stamped inside the block, where the
    /// render has got to; queries answer it from then on.
    void applyParameterChange(int32_t index, float normalized);
    /// The tail as the current values and rate give it, for getTailFrames.
    void updateTail();
    void applyOwnParameter(int32_t index);
    void applyVoices(int32_t count);
    /// The registered records' values become the values that queries answer.
    void publishValues();
    void startBlock();
    void resetEffects();
    void recoverBrokenState();
    // The host's output buffers of one render call.
    struct Output {
        float* left;
        float* right;
        bool replacing;  // processReplacing stores, process adds
    };
    void render(float** outputs, int32_t frames, bool replacing);
    /// Effect chain and output for frames start .. start + length of the
    /// block (a span between two events), the voices first where they have
    /// not rendered that far: up to `voicesUntil`.
    void renderSpan(const Output& out, int32_t start, int32_t length, int32_t voicesUntil);
    /// Where the voices may render to from the queue's event `from` on: the
    /// frame of the next event that reaches them, else the block's end.
    int32_t voicesUntil(size_t from, int32_t count);
    /// The event changes what the voices render after it (a note, the pedal,
    /// a voice value or the polyphony); any other acts on the chain, or on
    /// notes still to come, only.
    bool reachesVoices(const EngineEvent& event) const;
    /// The voices into the mix, and their sides into the side mix while
    /// sideActive_; false when none sounded. While a voice's modulation
    /// glides, in pieces that end on the glide's steps.
    bool renderSegment(int32_t start, int32_t length);
    /// The voices' glides step on the grid from `origin` (the clock at the
    /// start of a render).
    class GlideSteps final : public VoiceLanes::Steps {
    public:
        GlideSteps(Varuzi& engine, int64_t origin) : engine_(engine), origin_(origin) {}
        int32_t untilStep(int32_t at) override;
        void step(int32_t at) override;

    private:
        Varuzi& engine_;
        int64_t origin_;
    };
    bool renderVoices(int32_t start, int32_t length, GlideSteps* steps);
    /// Where voice `v`'s modulation is headed, from the wheels, pressures and
    /// expressions as they stand.
    PianoVoice::Modulation modulationTarget(int32_t v) const;
    /// After any of those changed: the voices' targets and the chain's
    /// pressure follow.
    void updateModulationTargets();
    /// One step of every voice's glide.
    void stepGlides();
    /// Audio thread, at the start of a block: a host-wide tuning's changes
    /// reach the sounding voices.
    void followHostTuning();
    /// The channel the host-wide tuning source is asked about for a note on `channel`.
    signed char hostTuningChannel(int32_t channel) const;
    /// A per-note event (pressure, tuning, brightness) into the voices that
    /// sound its key on its channel.
    void applyNoteExpression(const EngineEvent& event);
    /// The channel whose wheel and pressure an event moves: its own in MPE,
    /// else one for all.
    int32_t expressionChannel(const EngineEvent& event) const;
    bool mpeOn() const { return mpe >= 0.5f; }
    void writeOutput(const Output& out, int32_t start, int32_t length, const float* left, const float* right);
    /// The effect stages forget the signal; smoothed controls at their targets.
    void clearEffectChain();
    void dispatch(const EngineEvent& event);
    void applySustain(const EngineEvent& event);
    float shapeVelocity(float w) const;
    /// The module that answers for a module index (voice 0 for the voices'
    /// indexes, which every voice shares); null for the engine's own indexes
    /// and for indexes nobody owns.
    ModuleParameters* ownerOf(int32_t index);
    const ModuleParameters* ownerOf(int32_t index) const;
    /// The record of any index (voice 0's for the voices); null if none.
    Parameter* findParameter(int32_t index);
    const Parameter* findParameter(int32_t index) const;
    /// Fills records_ from the owners' sets.
    void indexRecords();

    // Members in the order of the engine's data model.
    PianoVoice voices[kVoiceCount];
    int32_t firstOwnParameter = 0;
    int32_t lastOwnParameter = 3;
    float voiceCount = 1.0f;
    float gainDb = 0.0f;
    float gainLinear = 0.0f;
    float veloDepth = 0.0f;
    float veloCurve = 0.0f;
    float bendRange = 2.0f;
    float polyphony = 16.0f;
    float mpe = 0.0f;
    float mpeBendRange = 48.0f;
    bool sustain = false;
    GuiDescription guiList;
    VoiceAllocator voiceAllocator;
    Tremolo tremolo;
    ResonantFilter filter;
    ShelfEq equaliser;
    LowCut lowCut;

    // Render storage, sized at construction.
    VoiceCommon common_;
    VoiceLanes lanes_;
    std::unique_ptr<float[]> mixLeft_;
    std::unique_ptr<float[]> mixRight_;
    // The voices' sides (Spread): left = mix + side, right = mix - side. The
    // side runs through the chain beside the mix from the first segment
    // voiced with Spread until the chain rests again; until then the mix is
    // mono and renders as if the side did not exist.
    std::unique_ptr<float[]> mixSide_;
    bool sideActive_ = false;
    // The effect chain runs while a voice sounds and after, until its own
    // state has decayed below kTailSilence; then it rests, cleared.
    static constexpr float kTailSilence = 1e-6f;
    bool chainRunning_ = false;
    // The voices of the current block have rendered up to voicesDone_ into
    // the mix, from a segment that sounded (voicedSegment_); voiceStop_ is
    // the queue index of the next event that reaches them.
    int32_t voicesDone_ = 0;
    bool voicedSegment_ = false;
    size_t voiceStop_ = 0;
    bool filterWasOn_ = false;
    // The output gain, reaching a new Gain within a few milliseconds.
    static constexpr double kGainRampSeconds = 0.005;
    LinearRamp gainRamp_;
    bool modulesReady_ = false;
    VoiceLayout layout_ = VoiceLayout::kLanes;
    int32_t activeVoices_ = 1;
    ParameterHandoff handoff_;
    // The keyboard tuning, key by key, on its way to the audio thread and
    // where the audio thread has it.
    ParameterHandoff tuningHandoff_{KeyboardTuning::kKeys};
    float keyTuning_[KeyboardTuning::kKeys] = {};
    // A host-wide tuning source (MTS-ESP), where one runs: it tunes every
    // note instead of the program's tuning, live. retune_ is how far it has
    // moved a voice's key since the note started (cents), part of the
    // voice's modulation.
    MTSClient* mts_ = nullptr;
    float mtsStart_[kVoiceCount] = {};
    float retune_[kVoiceCount] = {};
    bool mtsOnline_ = false;
    // Every index's record (voice 0's for the voices); null before its owner
    // has bound it.
    Parameter* records_[param::kParameterCount] = {};
    // Raised while the render applies a value set during a program load; the
    // filter reads it (audio thread only).
    bool applyingLoadedValue_ = false;
    std::atomic<bool> effectsResetRequested_{false};
    // getTailFrames' answer; recomputed after a block in which a value was
    // applied.
    std::atomic<int32_t> tailFrames_{0};
    bool tailStale_ = true;

    // What moves the voices' pitch and brightness (audio thread only): the
    // pitch wheels (-1..1), channel pressures and controller 74 by channel
    // (outside MPE only entry 0, moved from any channel), and each voice's
    // own pressure, tuning (semitones) and brightness.
    float wheel_[16] = {};
    float channelPressure_[16] = {};
    float timbre_[16] = {};
    float notePressure_[kVoiceCount] = {};
    float noteTuning_[kVoiceCount] = {};
    float noteBrightness_[kVoiceCount] = {};
    PianoVoice::Modulation target_[kVoiceCount];
    bool gliding_ = false;
    float glideCoefficient_ = 1.0f;
    int32_t modulationStep_ = 128;
    // Frames rendered since construction (the glide's step grid).
    int64_t clock_ = 0;
};
