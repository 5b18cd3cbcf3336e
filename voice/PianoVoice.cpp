#include "voice/PianoVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "voice/PitchTable.h"

namespace {
// 2^(1/1200): one cent.
constexpr double kCentRatio = 1.0005777895065548;
// 3102 cents: the partial near six times the fundamental at Detune 0.
constexpr double kPartialCents = 3102.0;
}  // namespace

VoiceCommon::VoiceCommon() = default;

PianoVoice::PianoVoice()
    : fade_(new float[VoiceCommon::kMaxFadeFrames]()), fadeSide_(new float[VoiceCommon::kMaxFadeFrames]()) {
    pitchtable::table();  // built once, here, off the audio thread
    DriveShaper::prepareTables();
    for (ResonatorBank& b : banks_) b.setGains(1.0f, 1.0f, 1.0f, 1.0f);
    // The fundamental and the partial near six lie low enough for a float's
    // a1 to lose their pitch at high sample rates; the other partials do not.
    banks_[0].setDifferenceForm(true);
}

void PianoVoice::bindParameters() {
    parameters_.clear();
    parameters_.bind(param::kCoarse, &coarse);
    parameters_.bind(param::kFineTune, &fineTune);
    parameters_.bind(param::kFDecay, &fDecay);
    parameters_.bind(param::kHDecay, &hDecay);
    parameters_.bind(param::kFGain, &fGain);
    parameters_.bind(param::kHGain, &hGain);
    parameters_.bind(param::kDrive, &driveAmount);
    parameters_.bind(param::kSym, &sym);
    parameters_.bind(param::kDetune, &detune);
    parameters_.bind(param::kRelease, &releaseTime);
    parameters_.bind(param::kTime, &decayTime);
    parameters_.bind(param::kLevel, &floorLevel);
    parameters_.bind(param::kBw, &bandwidth);
    parameters_.bind(param::kFKeyDecay, &fKeyDecay);
    parameters_.bind(param::kHKeyDecay, &hKeyDecay);
    parameters_.bind(param::kDarken, &darken);
    parameters_.bind(param::kDarkTime, &darkTime);
    parameters_.bind(param::kVeloRange, &veloRange);
    parameters_.bind(param::kSpread, &spread);
    parameters_.bind(param::kReleaseVelocity, &releaseVelocity);
    parameters_.bind(param::kPressureDrive, &pressureDrive);
    applyAll();
}

void PianoVoice::applyParameter(int32_t id) {
    using namespace param;
    switch (id) {
        case kCoarse:
        case kFineTune:
            break;  // the next note start reads them
        case kFDecay:
        case kHDecay:
        case kFKeyDecay:
        case kHKeyDecay:
            applyDecays();
            break;
        case kDarken:
        case kDarkTime:
            lowpass_.setDarkening(darken, darkTime);
            break;
        case kVeloRange:
            break;  // the next note start reads it
        case kSpread:
            side_ = sideWeight(key_, spread);
            break;
        case kFGain:
            banks_[0].setGains(fGain, 0.0f, 0.0f, hGain);
            updateDriveBand();
            break;
        case kHGain:
            banks_[0].setGains(fGain, 0.0f, 0.0f, hGain);
            updateDriveBand();
            banks_[1].setGains(0.0f, 0.5f * hGain, 0.25f * hGain, 0.125f * hGain);
            banks_[2].setGains(0.06f * hGain, 0.03f * hGain, 0.015f * hGain, 0.008f * hGain);
            bank1LeadSilent_ = true;
            break;
        case kDrive:
        case kPressureDrive:
            applyDrive();
            break;
        case kSym:
            drive_.setSymmetry(sym);
            break;
        case kDetune:
            if (common_) common_->partialRatio = std::pow(kCentRatio, kPartialCents + static_cast<double>(detune));
            break;
        case kRelease:
            applyRelease();
            break;
        case kReleaseVelocity:
            break;  // the next key up reads it
        case kTime:
            envelope_.setDecayTime(decayTime);
            break;
        case kLevel:
            envelope_.setFloor(floorLevel);
            break;
        case kBw:
            lowpass_.setBandwidth(bandwidth);
            break;
        default:
            break;
    }
    changed();
}

float PianoVoice::keyScaledDecay(float decay, float amount, int32_t key) {
    if (amount == 0.0f) return decay;
    const double octaves = static_cast<double>(key - kDecayReferenceKey) / 12.0;
    const double scaled = static_cast<double>(decay) * std::exp2(-static_cast<double>(amount) * octaves);
    return static_cast<float>(std::min(scaled, kLongestScaledDecay));
}

float PianoVoice::velocityLevel(float value, float rangeDb) {
    if (rangeDb == 0.0f) return 1.0f;
    const double v = std::min(1.0, std::max(0.0, static_cast<double>(value)));
    return static_cast<float>(std::pow(10.0, -static_cast<double>(rangeDb) * (1.0 - v) / 20.0));
}

float PianoVoice::sideWeight(int32_t key, float spread) {
    if (spread == 0.0f) return 0.0f;
    const float position =
        std::min(1.0f, std::max(-1.0f, static_cast<float>(key - kDecayReferenceKey) / static_cast<float>(kSpreadKeys)));
    return -std::min(1.0f, std::max(0.0f, spread)) * position;
}

void PianoVoice::applyDecays() {
    const float f = keyScaledDecay(fDecay, fKeyDecay, key_);
    const float h = keyScaledDecay(hDecay, hKeyDecay, key_);
    banks_[0].setDecays(f, f, f, h);
    banks_[1].setDecays(h, 0.75f * h, 0.5f * h, 0.25f * h);
    const float q = 0.25f * h;
    banks_[2].setDecays(q, q, q, q);
    updateDriveBand();
}

void PianoVoice::applyDrive() {
    drive_.setDrive(driveAmount * (1.0f + pressureDrive * modulation_.brightness));
}

void PianoVoice::applyRelease() { envelope_.setReleaseTime(releaseTime * releaseTime * releaseScale_); }

void PianoVoice::noteEvent(const EngineEvent& event, double tuningCents, const Modulation& modulation) {
    if (event.kind != EngineEvent::kNote) return;
    if (event.gate > 0.0f) {
        modulation_ = modulation;
        note_ = event.number;
        channel_ = event.channel;
        startNote(event.number, event.value, tuningCents);
    } else {
        keyLevel_ = 0.0f;
        // x = (velocity - 64) / 63 on the MIDI scale, clamped to -1..1.
        if (releaseVelocity != 0.0f) {
            const float x = std::max(-1.0f, std::min(1.0f, (event.value * 127.0f - 64.0f) / 63.0f));
            releaseScale_ = std::exp2(-2.0f * releaseVelocity * x);
            applyRelease();
        }
        if (!sustain_) envelope_.gate(0.0f);
    }
    changed();
}

void PianoVoice::modulate(Modulation m, float bendRatio) {
    if (m == modulation_) return;
    const bool pitch = m.bendCents != modulation_.bendCents;
    const bool bright = m.brightness != modulation_.brightness;
    modulation_ = m;
    bool whole = false, layout = false;
    bool drive = bright;
    if (pitch && !finished_) {
        if (m.bendCents == 0.0f) {
            // Back at the note's own pitch: exactly the note start's
            // coefficients.
            bendWaiting_ = false;
            tuneResonators();
            whole = true;
        } else {
            fundamental_ = noteFundamental_ * bendRatio;
            if (fundamental_ > layoutLow_ && fundamental_ < layoutHigh_) {
                bendWaiting_ = true;
                // An oversampled drive takes bank 0's poles: those at once
                // (the lanes take its weights as they take the drive's).
                if (drive_.state().oversample) {
                    banks_[0].bend(fundamental_);
                    updateDriveBand();
                    drive = true;
                }
            } else {
                // Resonators fall silent or come back: the states of those
                // that changed are zero (ResonatorBank), the drive takes
                // bank 0's poles.
                bendResonators();
                layout = true;
                drive = true;
            }
        }
    }
    if (bright) applyDrive();
    if (whole) {
        changed();
    } else {
        ++modulationRevision_;
        if (drive) ++driveRevision_;
        if (layout) ++layoutRevision_;
    }
}

void PianoVoice::settleModulation() {
    if (!bendWaiting_) return;
    bendWaiting_ = false;
    for (ResonatorBank& b : banks_) b.bend(fundamental_);
}

void PianoVoice::bendResonators() {
    bendWaiting_ = false;
    for (ResonatorBank& b : banks_) b.bend(fundamental_);
    findLayoutRange();
    updateDriveBand();
}

void PianoVoice::findLayoutRange() {
    // Resonator i sounds while partial_i f <= 0.49 fs; a margin keeps the
    // rounding of that product on the safe side (outside it, bend() decides).
    const double limit = 0.49 * fs_;
    double low = 0.0, high = 1e30;
    for (const ResonatorBank& b : banks_) {
        const ResonatorBank::State& st = b.state();
        for (int i = 0; i < ResonatorBank::kSize; ++i) {
            if (st.partial[i] == 0.0f) continue;
            const double edge = limit / static_cast<double>(st.partial[i]);
            if (st.enabled[i]) high = std::min(high, edge * (1.0 - 1e-5));
            else low = std::max(low, edge * (1.0 + 1e-5));
        }
    }
    layoutLow_ = static_cast<float>(low);
    layoutHigh_ = static_cast<float>(high);
}

void PianoVoice::tuneWithBend() {
    // The note's own pitch first, then bent where a bend stands.
    bendWaiting_ = false;
    const float bend = modulation_.bendCents;
    modulation_.bendCents = 0.0f;
    tuneResonators();
    if (bend == 0.0f) return;
    modulation_.bendCents = bend;
    fundamental_ = noteFundamental_ * std::exp2(bend / 1200.0f);
    bendResonators();
}

void PianoVoice::tuneResonators() {
    const double cents = pitchCents_ + static_cast<double>(modulation_.bendCents);
    // Whole cents (every key of equal temperament, unmodulated) come from the
    // table; anything between from the same formula.
    const double whole = std::nearbyint(cents);
    const float f = whole == cents ? pitchtable::frequency(static_cast<int32_t>(whole))
                                   : static_cast<float>(pitchtable::kBaseHz * std::exp2(cents / 1200.0));
    fundamental_ = f;
    if (modulation_.bendCents == 0.0f) noteFundamental_ = f;
    const float half = static_cast<float>(fs_ * 0.5);
    const double ratio = common_ ? common_->partialRatio : 6.0;
    const float sixRatio = static_cast<float>(ratio);
    const float six = static_cast<float>(static_cast<double>(f) * ratio);
    banks_[0].setFrequencies(f, half, half, six);
    banks_[1].setFrequencies(six, 17.56f * f, 34.42f * f, 56.9f * f);
    banks_[2].setFrequencies(85.0f * f, 118.72f * f, 158.06f * f, 158.06f * f);
    banks_[0].setPartials(1.0f, 0.0f, 0.0f, sixRatio);
    banks_[1].setPartials(sixRatio, 17.56f, 34.42f, 56.9f);
    banks_[2].setPartials(85.0f, 118.72f, 158.06f, 158.06f);
    findLayoutRange();
    updateDriveBand();
}

void PianoVoice::startNote(int32_t note, float value, double tuningCents) {
    fadeOut();
    finished_ = false;
    keyLevel_ = 1.0f;
    noteCents_ = static_cast<float>(note) * 100.0f;
    if (note != key_ && (fKeyDecay != 0.0f || hKeyDecay != 0.0f)) {
        key_ = note;
        applyDecays();
    }
    key_ = note;
    side_ = sideWeight(note, spread);
    pitchCents_ = 100.0 * static_cast<double>(coarse) + static_cast<double>(fineTune) +
                  static_cast<double>(noteCents_) + tuningCents;
    if (releaseScale_ != 1.0f) {
        releaseScale_ = 1.0f;
        applyRelease();
    }
    applyDrive();
    tuneWithBend();
    lowpass_.setLevel(velocityLevel(value, veloRange));
    lowpass_.setKeyFrequency(noteFundamental_);
    lowpass_.restartDarkening();
    // Only high notes driven hard fold harmonics back from above half the
    // rate; the others keep the plain shaper.
    const float f = fundamental_;
    const float e = value * value;
    bool oversample = static_cast<double>(f) > DriveShaper::kOversampleAbove * fs_;
    if (oversample) {
        const ResonatorBank::State& b0 = banks_[0].state();
        const double a = static_cast<double>(e) * std::fabs(static_cast<double>(b0.maskedGain[0]));
        const double partial = b0.enabled[3] ? static_cast<double>(e) * std::fabs(static_cast<double>(b0.maskedGain[3])) : 0.0;
        oversample = drive_.foldedHarmonicsDb(a, partial, static_cast<double>(f), fs_) > DriveShaper::kFoldLimitDb;
    }
    drive_.setOversampling(oversample);
    updateDriveBand();
    banks_[0].resetState();
    if (banks_[1].anyEnabled()) banks_[1].resetState();
    if (banks_[2].anyEnabled()) banks_[2].resetState();
    // Resonators above 0.49 fs take no excitation that a later bend down
    // would release in the middle of the note (ResonatorBank::excite).
    for (ResonatorBank& b : banks_) b.excite(e);
    envelope_.gate(1.0f);
    onsetRamp_ = 0.0f;
}

bool PianoVoice::stateIsSound() const {
    // Every part is looked at, without a branch between them.
    const int sound = int(banks_[0].stateIsSound()) & int(banks_[1].stateIsSound()) &
                      int(banks_[2].stateIsSound()) &
                      int(statecheck::sound(lowpass_.state().y1, envelope_.level(), onsetRamp_));
    return sound != 0;
}

void PianoVoice::updateDriveBand() {
    // Only the oversampled form takes the weights; a note chooses it at its
    // start, and gives it its weights then.
    if (!drive_.state().oversample) return;
    // The resonators of bank 0 that reach the drive: the fundamental and the
    // partial near six, where they sound.
    const ResonatorBank::State& b = banks_[0].state();
    float c[2], q[2];
    int n = 0;
    for (int i : {0, 3}) {
        if (!b.enabled[i] || b.maskedGain[i] == 0.0f) continue;
        c[n] = b.a1[i];
        q[n] = b.a2[i];
        ++n;
    }
    drive_.setBandPoles(c, q, n);
}

void PianoVoice::recover() {
    drive_.clearHistory();
    for (ResonatorBank& b : banks_) b.clearState();
    lowpass_.clearState();
    envelope_.silence();
    keyLevel_ = 0.0f;
    onsetRamp_ = 1.0f;
    finished_ = true;
    fadePos_ = 0;
    fadeRemaining_ = 0;
    changed();
}

void PianoVoice::render(float* target, float* side, int32_t count) {
    if (count <= 0 || !common_) return;
    settleModulation();
    if (count > VoiceCommon::kScratchFrames) count = VoiceCommon::kScratchFrames;
    float* s = common_->scratch();
    for (int32_t k = 0; k < count; ++k) s[k] = 0.0f;
    banks_[0].process(s, count);
    if (onsetRamp_ < 1.0f) {
        float ramp = onsetRamp_;
        for (int32_t k = 0; k < count; ++k) {
            ramp += kRampStep;
            if (ramp > 1.0f) ramp = 1.0f;
            s[k] *= ramp;
        }
        onsetRamp_ = ramp;
    }
    drive_.process(s, count);
    banks_[1].process(s, count);
    banks_[2].process(s, count);
    lowpass_.process(s, count);
    envelope_.process(s, count);
    finished_ = envelope_.finished();
    for (int32_t k = 0; k < count; ++k) target[k] += s[k];
    if (side) {
        const float w = side_;
        for (int32_t k = 0; k < count; ++k) side[k] += s[k] * w;
    }
    changed();
}

// Unlike a note-off in noteEvent, this ignores sustain_ and leaves keyLevel_ as it was.
void PianoVoice::releaseEnvelope() {
    envelope_.release();
    changed();
}

void PianoVoice::exportLaneState(LaneState& out) const {
    for (int b = 0; b < kBanks; ++b) out.banks[b] = banks_[b].state();
    out.drive = drive_.state();
    out.lowpass = lowpass_.state();
    out.envelope = envelope_.state();
    out.onsetRamp = onsetRamp_;
    out.side = side_;
    out.bank1LeadSilent = bank1LeadSilent_;
    out.finished = finished_;
}

void PianoVoice::importLaneState(const LaneState& in) {
    for (int b = 0; b < kBanks; ++b) {
        ResonatorBank::State& st = banks_[b].state();
        const ResonatorBank::State& from = in.banks[b];
        // Only the resonators the run let the voice hear: one the voice does
        // not hear holds nothing (ResonatorBank), and neither does one
        // disabled or enabled since the export (a step of a glide moves the
        // voice before the run is imported), which the run held silent and
        // the voice keeps at zero.
        for (int i = 0; i < ResonatorBank::kSize; ++i) {
            if (!(st.enabled[i] && from.enabled[i])) continue;
            st.y1[i] = from.y1[i];
            st.y2[i] = from.y2[i];
        }
        // (The run took any excitation that waited.)
        std::copy(std::begin(from.pending), std::end(from.pending), std::begin(st.pending));
        st.offset = from.offset;
    }
    DriveShaper::State& d = drive_.state();
    if (d.oversample) {
        std::copy(std::begin(in.drive.history), std::end(in.drive.history), std::begin(d.history));
        for (int c = 0; c < 2; ++c)
            std::copy(std::begin(in.drive.chain[c]), std::end(in.drive.chain[c]), std::begin(d.chain[c]));
    }
    VoiceLowpass::State& lp = lowpass_.state();
    lp.y1 = in.lowpass.y1;
    lp.offset = in.lowpass.offset;
    lp.darkY = in.lowpass.darkY;
    lp.darkY2 = in.lowpass.darkY2;
    lp.darkDelta = in.lowpass.darkDelta;
    VoiceEnvelope::State& env = envelope_.state();
    env.level = in.envelope.level;
    env.state = in.envelope.state;
    env.finished = in.envelope.finished;
    env.offset = in.envelope.offset;
    onsetRamp_ = in.onsetRamp;
    finished_ = in.finished;
    changed();
}

double PianoVoice::tailFrames() const {
    return std::max(envelope_.releaseFrames(), static_cast<double>(fadeFrames()));
}

// The lower limit of one frame keeps the division in fadeOut valid, and the upper one keeps the
// fade inside its buffer.
int32_t PianoVoice::fadeFrames() const {
    const long n = std::lround(kFadeSeconds * fs_);
    return static_cast<int32_t>(std::max(1L, std::min<long>(n, VoiceCommon::kMaxFadeFrames)));
}

void PianoVoice::fadeOut() {
    if (finished_ || !common_) return;
    const int32_t n = fadeFrames();
    float* fade = fade_.get();
    float* fadeSide = fadeSide_.get();
    // What is left of an earlier fade moves to the front; the rest is clear.
    if (fadeRemaining_ > 0 && fadePos_ > 0) {
        std::memmove(fade, fade + fadePos_, sizeof(float) * static_cast<size_t>(fadeRemaining_));
        std::memmove(fadeSide, fadeSide + fadePos_, sizeof(float) * static_cast<size_t>(fadeRemaining_));
    }
    if (fadeRemaining_ < n) {
        std::fill(fade + fadeRemaining_, fade + n, 0.0f);
        std::fill(fadeSide + fadeRemaining_, fadeSide + n, 0.0f);
    }
    float* next = common_->fadeScratch();
    std::fill(next, next + n, 0.0f);
    render(next, n);
    const float step = 1.0f / static_cast<float>(n);
    const float w = side_;
    for (int32_t k = 0; k < n; ++k) {
        const float faded = next[k] * (1.0f - static_cast<float>(k + 1) * step);
        fade[k] += faded;
        fadeSide[k] += faded * w;
    }
    fadePos_ = 0;
    fadeRemaining_ = std::max(fadeRemaining_, n);
    envelope_.silence();
    finished_ = true;
    keyLevel_ = 0.0f;
    changed();
}

void PianoVoice::renderFade(float* target, float* side, int32_t count) {
    const int32_t n = std::min(count, fadeRemaining_);
    if (n <= 0) return;
    const float* fade = fade_.get() + fadePos_;
    for (int32_t k = 0; k < n; ++k) target[k] += fade[k];
    if (side) {
        const float* fadeSide = fadeSide_.get() + fadePos_;
        for (int32_t k = 0; k < n; ++k) side[k] += fadeSide[k];
    }
    fadePos_ += n;
    fadeRemaining_ -= n;
    if (fadeRemaining_ == 0) fadePos_ = 0;
}

void PianoVoice::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    fs_ = rate;
    invFs_ = 1.0 / rate;
    for (ResonatorBank& b : banks_) b.setSampleRate(rate);
    drive_.setSampleRate(rate);
    envelope_.setSampleRate(rate);
    lowpass_.setSampleRate(rate);
    // A sounding note keeps its pitch at the new rate.
    if (!finished_) tuneWithBend();
    changed();
}

void PianoVoice::setUseSimd(bool flag) {
    useSimd_ = flag;
    for (ResonatorBank& b : banks_) b.setUseSimd(flag);
    drive_.setUseSimd(flag);
    envelope_.setUseSimd(flag);
    lowpass_.setUseSimd(flag);
    changed();
}
