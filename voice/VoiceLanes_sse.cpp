// One piano voice per vector lane. Every lane runs exactly the arithmetic of
// its voice's own 4-wide path (ResonatorBank::processSse, the onset fade,
// DriveShaper::processSse, VoiceLowpass, VoiceEnvelope), so the lanes give
// the samples that rendering the voices one at a time gives. This unit forms
// the groups and moves the voices' state in and out of the lanes; the
// per-sample work is in VoiceLanesKernel.h.
#include <algorithm>
#include <iterator>
#include <utility>

#include "dsp/Lanes.h"
#include "dsp/Retune.h"
#include "dsp/SseEntry.h"
#include "voice/PianoVoice.h"
#include "voice/VoiceLanes.h"
#include "voice/VoiceLanesKernel.h"
#include "voice/VoiceLanesWork.h"

namespace lanes_sse {
void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, float* side, int32_t n, int32_t body) {
    renderChunkWith<F4>(w, groups, target, side, n, body);
}
void retune(VoiceLanes::Work::Group& gr, const uint32_t* bent, const int* runs) { retuneWith<F4>(gr, bent, runs); }
}  // namespace lanes_sse

namespace {

using Work = VoiceLanes::Work;
using Group = Work::Group;

int highestBit(int m) {
    int h = -1;
    for (int i = 0; i < 4; ++i)
        if ((m >> i) & 1) h = i;
    return h;
}

// The run covering the enabled resonators of each bank, as run-table
// indexes: the smallest prefix (for bank 1, without its first resonator)
// that holds them. -1: no run of its own, the all-resonator run.
bool bank0Runs(int m) { return (m & 6) == 0; }

int bank1Index(int m) {
    if ((m & 1) != 0) return -1;
    const int h = highestBit(m);
    const int mask = h < 0 ? 0 : ((2 << h) - 1) & ~1;
    for (int i = 0; i < kBank1Layouts; ++i)
        if (kBank1Mask[i] == mask) return i;
    return -1;
}

int bank2Index(int m) { return highestBit(m) + 1; }

// The resonators the group runs: the supported layout covering those its
// lanes' voices hear (bank 1's first one left out where it is silent in
// every lane).
void layOut(Group& gr, const PianoVoice::LaneState* const* lane, int32_t lanes) {
    int enabled[3] = {0, 0, 0};
    bool leadSilent = true;
    for (int j = 0; j < lanes; ++j) {
        for (int b = 0; b < 3; ++b) {
            const ResonatorBank::State& st = lane[j]->banks[b];
            for (int i = 0; i < 4; ++i)
                if (st.enabled[i]) enabled[b] |= 1 << i;
        }
        leadSilent = leadSilent && lane[j]->bank1LeadSilent;
    }
    if (leadSilent) enabled[1] &= ~1;
    gr.table1 = bank0Runs(enabled[0]) ? bank1Index(enabled[1]) : -1;
    gr.table2 = bank2Index(enabled[2]);
    const bool own = gr.table1 >= 0;
    gr.mask1 = own ? kBank1Mask[gr.table1] : 15;
    gr.mask2 = own ? kBank2Mask[gr.table2] : 15;
}

// Field f of four banks (one per lane) into field g of the four slots, at
// lanes base..base+3: slot i, lane base + j <- bank j's resonator i.
template <typename F, typename G>
void transposeIn(const ResonatorBank::State* const* banks, F ResonatorBank::State::*f, Work::Slot* slots,
                 G Work::Slot::*g, int base) {
    F4 r0 = F4::loadAny(banks[0]->*f), r1 = F4::loadAny(banks[1]->*f);
    F4 r2 = F4::loadAny(banks[2]->*f), r3 = F4::loadAny(banks[3]->*f);
    transpose(r0, r1, r2, r3);
    r0.store(slots[0].*g + base);
    r1.store(slots[1].*g + base);
    r2.store(slots[2].*g + base);
    r3.store(slots[3].*g + base);
}

// The reverse, for the first `lanes` (up to four) banks.
template <typename F, typename G>
void transposeOut(const Work::Slot* slots, G Work::Slot::*g, ResonatorBank::State* const* banks,
                  F ResonatorBank::State::*f, int base, int32_t lanes) {
    F4 r0 = F4::load(slots[0].*g + base), r1 = F4::load(slots[1].*g + base);
    F4 r2 = F4::load(slots[2].*g + base), r3 = F4::load(slots[3].*g + base);
    transpose(r0, r1, r2, r3);
    const F4 rows[4] = {r0, r1, r2, r3};
    for (int32_t j = 0; j < lanes; ++j) rows[j].storeAny(banks[j]->*f);
}

}  // namespace

void VoiceLanes::gather(Work& w, int32_t group, PianoVoice* const* voices, const int32_t* positions, int32_t lanes) {
    Group& gr = w.groups[group];
    const int W = w.width;
    gr.lanes = lanes;
    const PianoVoice::LaneState* lane[Work::kMaxLanes] = {};
    for (int j = 0; j < lanes; ++j) {
        voices[positions[j]]->settleModulation();
        const PianoVoice* v = voices[positions[j]];
        // Taken before anything is copied: a change completed later moves it on.
        gr.revisions[j] = v->revision();
        gr.modulationRevisions[j] = v->modulationRevision();
        gr.driveRevisions[j] = v->driveRevision();
        gr.layoutRevisions[j] = v->layoutRevision();
        v->exportLaneState(gr.exported[j]);
        lane[j] = &gr.exported[j];
    }
    layOut(gr, lane, lanes);

    // The banks' coefficients and states, four resonators of four lanes at a
    // time; an empty lane reads zeros.
    static const ResonatorBank::State kEmpty = [] {
        ResonatorBank::State e;
        for (int i = 0; i < 4; ++i) e.a1[i] = e.a2[i] = e.maskedGain[i] = e.y1[i] = e.y2[i] = e.b[i] = 0.0f;
        return e;
    }();
    gr.fade = false;
    gr.excite = false;
    gr.piT = lanes > 0 ? lane[0]->banks[0].piT : 0.0f;
    gr.dark = false;
    gr.oversample = false;
    for (int b = 0; b < 3; ++b) {
        const ResonatorBank::State* st[Work::kMaxLanes];
        for (int j = 0; j < W; ++j) st[j] = j < lanes ? &lane[j]->banks[b] : &kEmpty;
        Work::Slot* sl = gr.slots[b];
        for (int base = 0; base < W; base += 4) {
            transposeIn(st + base, &ResonatorBank::State::a1, sl, &Work::Slot::a1, base);
            transposeIn(st + base, &ResonatorBank::State::a2, sl, &Work::Slot::a2, base);
            transposeIn(st + base, &ResonatorBank::State::maskedGain, sl, &Work::Slot::g, base);
            transposeIn(st + base, &ResonatorBank::State::y1, sl, &Work::Slot::y1, base);
            transposeIn(st + base, &ResonatorBank::State::y2, sl, &Work::Slot::y2, base);
            transposeIn(st + base, &ResonatorBank::State::partial, sl, &Work::Slot::partial, base);
            transposeIn(st + base, &ResonatorBank::State::retuneBase, sl, &Work::Slot::base, base);
            transposeIn(st + base, &ResonatorBank::State::retuneScale, sl, &Work::Slot::scale, base);
        }
        for (int j = 0; j < W; ++j)
            for (int i = 0; i < 4; ++i) sl[i].on[j] = j < lanes && st[j]->enabled[i] ? 1.0f : 0.0f;
        // A resonator a lane's voice does not hear (above 0.49 fs, or bank
        // 0's pair at fs/2) runs there, when the group's layout covers it, as
        // a silent one: at fs/2 its recurrence may grow without bound in
        // single precision, and its output, though weighted 0, would then
        // reach the mix as NaN. Its state in the voice is zero (ResonatorBank).
        for (int j = 0; j < lanes; ++j)
            for (int i = 0; i < 4; ++i)
                if (!st[j]->enabled[i]) sl[i].a1[j] = sl[i].a2[j] = sl[i].y1[j] = sl[i].y2[j] = 0.0f;
        for (int j = 0; j < W; ++j) {
            const bool waits = j < lanes && lane[j]->banks[b].excitationWaits();
            gr.pendingUsed[b][j] = waits;
            gr.excite = gr.excite || waits;
            gr.bankOffset[b][0][j] = j < lanes ? st[j]->offset : 0.0f;
            gr.bankOffset[b][1][j] = j < lanes ? -st[j]->offset : 0.0f;
        }
    }
    if (gr.excite) {
        for (int b = 0; b < 3; ++b)
            for (int j = 0; j < W; ++j) {
                // Only enabled resonators hold an excitation (ResonatorBank::excite).
                const ResonatorBank::State* st = j < lanes ? &lane[j]->banks[b] : nullptr;
                for (int i = 0; i < 4; ++i)
                    gr.slots[b][i].term[j] = st && st->pending[i] != 0.0f ? st->b[i] * st->pending[i] : 0.0f;
            }
    }
    int halves = 0;  // bit h: an oversampled lane in half h
    for (int j = 0; j < W; ++j) {
        const PianoVoice::LaneState* v = lane[j];
        gr.voices[j] = j < lanes ? voices[positions[j]] : nullptr;
        if (v && v->drive.oversample) halves |= 1 << (j / 4);
        gr.fundamental[j] = j < lanes ? voices[positions[j]]->bentFundamental() : 0.0f;
        if (v) {
            gr.ramp[j] = v->onsetRamp;
            gr.fade = gr.fade || v->onsetRamp < 1.0f;
            const DriveShaper::State& d = v->drive;
            gr.driveG[j] = d.driveF;
            gr.driveS[j] = d.symmetryF;
            gr.driveOneMinusS[j] = d.oneMinusSymmetryF;
            gr.driveNorm[j] = d.normF;
            gr.driveOversample[j] = d.oversample ? ~0u : 0u;
            gr.oversample = gr.oversample || d.oversample;
            for (int i = 0; i < 4; ++i) gr.driveTaps[i][j] = d.taps[i];
            for (int i = 0; i < 3; ++i) gr.driveHistory[i][j] = d.history[i];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i <= DriveShaper::kSections; ++i) gr.driveChain[c][i][j] = d.chain[c][i];
            const VoiceLowpass::State& lp = v->lowpass;
            gr.lpGain[j] = lp.inputGain;
            gr.lpA[j] = lp.a;
            gr.lpY[j] = lp.y1;
            gr.lpOffset[0][j] = lp.offset;
            gr.lpOffset[1][j] = -lp.offset;
            gr.darkOn[j] = lp.darkOn ? ~0u : 0u;
            gr.dark = gr.dark || lp.darkOn;
            gr.darkEnd[j] = lp.darkEnd;
            gr.darkPole[j] = lp.darkPole;
            gr.darkDelta[j] = lp.darkDelta;
            gr.darkY[j] = lp.darkY;
            gr.darkY2[j] = lp.darkY2;
            gr.side[j] = v->side;
            const VoiceEnvelope::State& e = v->envelope;
            gr.envSilent[j] = e.state == VoiceEnvelope::kSilent ? ~0u : 0u;
            gr.envLevel[j] = gr.envSilent[j] != 0u ? 0.0f : e.level;
            gr.envDecay[j] = e.decayFactor;
            gr.envFloor[j] = e.floor;
            gr.wasDecaying[j] = e.state == VoiceEnvelope::kDecaying;
            gr.wasReleasing[j] = e.state == VoiceEnvelope::kReleasing;
            gr.envOffset[0][j] = e.offset;
            gr.envOffset[1][j] = -e.offset;
            gr.envDecaying[j] = gr.wasDecaying[j] ? ~0u : 0u;
            gr.envReleasing[j] = gr.wasReleasing[j] ? ~0u : 0u;
            gr.relFactor[j] = gr.wasReleasing[j] ? e.releaseFactor : 1.0f;
            gr.relOffset[0][j] = gr.wasReleasing[j] ? e.offset : 0.0f;
            gr.relOffset[1][j] = gr.wasReleasing[j] ? -e.offset : 0.0f;
        } else {
            gr.ramp[j] = 1.0f;
            gr.driveG[j] = gr.driveS[j] = gr.driveOneMinusS[j] = gr.driveNorm[j] = 0.0f;
            gr.driveOversample[j] = 0u;
            for (int i = 0; i < 4; ++i) gr.driveTaps[i][j] = 0.0f;
            for (int i = 0; i < 3; ++i) gr.driveHistory[i][j] = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i <= DriveShaper::kSections; ++i) gr.driveChain[c][i][j] = 0.0f;
            gr.lpGain[j] = gr.lpA[j] = gr.lpY[j] = gr.lpOffset[0][j] = gr.lpOffset[1][j] = 0.0f;
            gr.darkOn[j] = 0u;
            gr.darkEnd[j] = gr.darkPole[j] = gr.darkDelta[j] = gr.darkY[j] = gr.darkY2[j] = 0.0f;
            gr.side[j] = 0.0f;
            gr.envLevel[j] = gr.envDecay[j] = gr.envFloor[j] = 0.0f;
            gr.envOffset[0][j] = gr.envOffset[1][j] = 0.0f;
            gr.wasDecaying[j] = gr.wasReleasing[j] = false;
            gr.envDecaying[j] = gr.envReleasing[j] = 0u;
            gr.relFactor[j] = gr.relOffset[0][j] = gr.relOffset[1][j] = 0.0f;
            gr.envSilent[j] = ~0u;
        }
    }
    gr.driveHalf = W == 8 && halves == 1 ? 0 : (W == 8 && halves == 2 ? 1 : -1);
}

void VoiceLanes::scatter(Work& w, int32_t group, int32_t length) {
    Group& gr = w.groups[group];
    const int odd = length & 1;
    // Resonators the group did not run hold the values they were gathered
    // with.
    const int W = w.width;
    for (int b = 0; b < 3; ++b) {
        ResonatorBank::State* st[Work::kMaxLanes];
        for (int j = 0; j < gr.lanes; ++j) st[j] = &gr.exported[j].banks[b];
        for (int base = 0; base < gr.lanes; base += 4) {
            const int32_t n = std::min<int32_t>(4, gr.lanes - base);
            transposeOut(gr.slots[b], &Work::Slot::y1, st + base, &ResonatorBank::State::y1, base, n);
            transposeOut(gr.slots[b], &Work::Slot::y2, st + base, &ResonatorBank::State::y2, base, n);
        }
        for (int j = 0; j < gr.lanes; ++j) {
            if (gr.pendingUsed[b][j]) std::fill(std::begin(st[j]->pending), std::end(st[j]->pending), 0.0f);
            st[j]->offset = gr.bankOffset[b][odd][j];
        }
    }
    for (int j = 0; j < gr.lanes; ++j) {
        PianoVoice::LaneState* v = &gr.exported[j];
        v->onsetRamp = gr.ramp[j];
        if (gr.driveOversample[j] != 0u) {
            DriveShaper::State& d = v->drive;
            for (int i = 0; i < 3; ++i) d.history[i] = gr.driveHistory[i][j];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i <= DriveShaper::kSections; ++i) d.chain[c][i] = gr.driveChain[c][i][j];
        }
        VoiceLowpass::State& lp = v->lowpass;
        lp.y1 = gr.lpY[j];
        lp.offset = gr.lpOffset[odd][j];
        if (lp.darkOn) {
            lp.darkY = gr.darkY[j];
            lp.darkY2 = gr.darkY2[j];
            lp.darkDelta = gr.darkDelta[j];
        }
        VoiceEnvelope::State& e = v->envelope;
        if (gr.envSilent[j] == 0u) e.level = gr.envLevel[j];
        if (gr.wasDecaying[j] && gr.envDecaying[j] == 0u) e.state = VoiceEnvelope::kHolding;
        e.offset = gr.envOffset[odd][j];
        if (gr.wasReleasing[j]) {
            if (e.level < VoiceEnvelope::kFinishLevel) {
                e.finished = true;
                e.level = 0.0f;
                e.state = VoiceEnvelope::kSilent;
            }
        }
        v->finished = e.finished;
        gr.voices[j]->importLaneState(*v);
        // The group holds what it just gave back.
        gr.revisions[j] = gr.voices[j]->revision();
    }
    // The group now holds what gathering these voices afresh would give, and
    // may stand in for that while none of them changes.
    bool keep = true;
    for (int j = 0; j < gr.lanes; ++j) keep = keep && !gr.exported[j].finished;
    if (odd != 0) flipParity(w, group);
    gr.fade = false;
    for (int j = 0; j < W; ++j) {
        for (int b = 0; b < 3; ++b) gr.pendingUsed[b][j] = false;
        gr.wasDecaying[j] = gr.envDecaying[j] != 0u;
        gr.fade = gr.fade || gr.ramp[j] < 1.0f;
    }
    gr.resident = keep;
}

void VoiceLanes::followModulation(Work& w, int32_t group) {
    Group& gr = w.groups[group];
    // Lanes whose voice's bend moved: their a1 from the bend's formula, as
    // the voice's own banks compute it (PianoVoice::settleModulation), for
    // the resonators they hear (their layout is unchanged: a change of it
    // moves the voice's revision on and gathers the group afresh).
    alignas(32) uint32_t bent[Work::kMaxLanes] = {};
    bool anyBent = false, relaid = false;
    for (int j = 0; j < gr.lanes; ++j) {
        const PianoVoice* v = gr.voices[j];
        if (gr.modulationRevisions[j] == v->modulationRevision()) continue;
        gr.modulationRevisions[j] = v->modulationRevision();
        if (v->modulation().bendCents != 0.0f) {
            bent[j] = ~0u;
            anyBent = true;
            gr.fundamental[j] = v->bentFundamental();
        }
        if (gr.layoutRevisions[j] != v->layoutRevision()) {
            gr.layoutRevisions[j] = v->layoutRevision();
            followLayout(w, group, j);
            relaid = true;
        }
        // The drive's settings where they moved, not its history (the lanes
        // run that).
        if (gr.driveRevisions[j] == v->driveRevision()) continue;
        gr.driveRevisions[j] = v->driveRevision();
        const DriveShaper::State& d = v->drive().state();
        DriveShaper::State& held = gr.exported[j].drive;
        held.drive = d.drive;
        held.norm = d.norm;
        held.symmetry = d.symmetry;
        held.driveF = d.driveF;
        held.normF = d.normF;
        held.symmetryF = d.symmetryF;
        held.oneMinusSymmetryF = d.oneMinusSymmetryF;
        for (int i = 0; i < 4; ++i) {
            held.taps[i] = d.taps[i];
            gr.driveTaps[i][j] = d.taps[i];
        }
        gr.driveG[j] = d.driveF;
        gr.driveS[j] = d.symmetryF;
        gr.driveOneMinusS[j] = d.oneMinusSymmetryF;
        gr.driveNorm[j] = d.normF;
    }
    if (relaid) {
        const PianoVoice::LaneState* lane[Work::kMaxLanes];
        for (int j = 0; j < gr.lanes; ++j) lane[j] = &gr.exported[j];
        layOut(gr, lane, gr.lanes);
    }
    if (!anyBent) return;
    // Only the resonators the group runs (the others stay silent in every
    // lane), in one vector of the group's width.
    const int runs[3] = {gr.table1 >= 0 ? 9 : 15, gr.mask1, gr.mask2};
    if (w.width == 8) lanes_avx::retune(gr, bent, runs);
    else lanes_sse::retune(gr, bent, runs);
}

void VoiceLanes::followLayout(Work& w, int32_t group, int32_t j) {
    Group& gr = w.groups[group];
    // Lane j's voice hears other resonators than when it was gathered (a
    // bend carried some past 0.49 fs or back): those that changed start from
    // rest in the lane, as in the voice (ResonatorBank), with the voice's
    // coefficients where they sound and zeros where they do not (as gather
    // sets them); every gain follows. The held export records the new flags,
    // so that scatter gives back the states of the resonators the lane ran.
    const PianoVoice* v = gr.voices[j];
    for (int b = 0; b < 3; ++b) {
        const ResonatorBank::State& now = v->bank(b).state();
        ResonatorBank::State& held = gr.exported[j].banks[b];
        for (int i = 0; i < 4; ++i) {
            Work::Slot& sl = gr.slots[b][i];
            if (held.enabled[i] != now.enabled[i]) {
                const bool on = now.enabled[i];
                held.enabled[i] = on;
                sl.y1[j] = sl.y2[j] = sl.term[j] = 0.0f;
                sl.a1[j] = on ? now.a1[i] : 0.0f;
                sl.a2[j] = on ? now.a2[i] : 0.0f;
                sl.on[j] = on ? 1.0f : 0.0f;
            }
            held.maskedGain[i] = now.maskedGain[i];
            sl.g[j] = now.maskedGain[i];
        }
    }
}

void VoiceLanes::flipParity(Work& w, int32_t group) {
    Group& gr = w.groups[group];
    for (int j = 0; j < w.width; ++j) {
        for (int b = 0; b < 3; ++b) std::swap(gr.bankOffset[b][0][j], gr.bankOffset[b][1][j]);
        std::swap(gr.lpOffset[0][j], gr.lpOffset[1][j]);
        std::swap(gr.envOffset[0][j], gr.envOffset[1][j]);
        std::swap(gr.relOffset[0][j], gr.relOffset[1][j]);
    }
}

bool VoiceLanes::resident(const Work& w, int32_t group, PianoVoice* const* voices, const int32_t* positions,
                          int32_t lanes) {
    const Group& gr = w.groups[group];
    if (!gr.resident || gr.lanes != lanes) return false;
    for (int j = 0; j < lanes; ++j) {
        const PianoVoice* v = voices[positions[j]];
        if (gr.voices[j] != v || gr.revisions[j] != v->revision()) return false;
    }
    return true;
}

TOLVANE_SSE_ENTRY void VoiceLanes::render(PianoVoice* const* voices, int32_t count, float* target, float* side,
                                          int32_t length, Steps* steps) {
    if (count <= 0 || length <= 0) return;
    if (count > kMaxVoices) count = kMaxVoices;
    // Voices of similar pitch share a group, so that the partials above
    // 0.49 fs are skipped in all its lanes together; batches of 16 in that
    // order.
    int32_t order[kMaxVoices];
    for (int32_t p = 0; p < count; ++p) order[p] = p;
    std::sort(order, order + count, [voices](int32_t a, int32_t b) {
        const float fa = voices[a]->fundamental(), fb = voices[b]->fundamental();
        return fa < fb || (fa == fb && a < b);
    });
    const int32_t batches = (count + kBatchVoices - 1) / kBatchVoices;
    auto batchCount = [&](int32_t b) { return std::min(kBatchVoices, count - b * kBatchVoices); };
    for (int32_t b = 0; b < batches; ++b) prepareBatch(**work_[b], voices, order + b * kBatchVoices, batchCount(b));
    // Piece by piece from step to step, each as a call of its own would
    // render it; between them the voices move and the groups follow.
    for (int32_t at = 0; at < length;) {
        const int32_t piece = steps ? std::max<int32_t>(1, std::min(length - at, steps->untilStep(at))) : length - at;
        for (int32_t b = 0; b < batches; ++b) renderPiece(**work_[b], target + at, side ? side + at : nullptr, piece);
        at += piece;
        if (at >= length) {
            for (int32_t b = 0; b < batches; ++b) {
                Work& w = **work_[b];
                for (int32_t g = 0; g < w.groupCount; ++g) scatter(w, g, piece);
            }
            break;
        }
        steps->step(at);
        for (int32_t b = 0; b < batches; ++b) {
            Work& w = **work_[b];
            const int32_t* order0 = order + b * kBatchVoices;
            for (int32_t g = 0; g < w.groupCount; ++g) {
                const int32_t lanes = std::min<int32_t>(w.width, batchCount(b) - w.width * g);
                const int32_t* positions = order0 + w.width * g;
                if (resident(w, g, voices, positions, lanes)) {
                    followModulation(w, g);
                    if (piece & 1) flipParity(w, g);
                } else {
                    scatter(w, g, piece);
                    gather(w, g, voices, positions, lanes);
                }
            }
        }
    }
}

void VoiceLanes::prepareBatch(Work& w, PianoVoice* const* voices, const int32_t* order, int32_t count) {
    // The groups' width follows the encoding; a new width forms them anew.
    // Four voices or fewer fill a 4-wide group, which runs faster than a
    // half-empty 8-wide one.
    w.eight = encoding_ == Encoding::kAvx && count > 4;
    const int32_t width = w.eight ? 8 : 4;
    if (w.width != width) {
        w.width = width;
        for (Group& gr : w.groups) gr.resident = false;
    }
    w.groupCount = (count + width - 1) / width;
    for (int32_t g = 0; g < w.groupCount; ++g) {
        const int32_t lanes = std::min<int32_t>(width, count - width * g);
        const int32_t* positions = order + width * g;
        if (!resident(w, g, voices, positions, lanes)) gather(w, g, voices, positions, lanes);
        else followModulation(w, g);
    }
}

void VoiceLanes::renderPiece(Work& w, float* target, float* side, int32_t length) {
    using Chunk = void (*)(Work&, int32_t, float*, float*, int32_t, int32_t);
    const Chunk chunk = w.eight ? lanes_avx::renderChunk : lanes_sse::renderChunk;
    const int32_t tailStart = length & ~3;
    for (int32_t base = 0; base < length; base += kChunk) {
        const int32_t n = std::min<int32_t>(kChunk, length - base);
        const int32_t body = std::max<int32_t>(0, std::min<int32_t>(n, tailStart - base));
        chunk(w, w.groupCount, target + base, side ? side + base : nullptr, n, body);
    }
}
