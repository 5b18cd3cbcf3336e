// libFuzzer target: a host that drives the whole instrument through its
// AEffect record with arbitrary requests: MIDI events with any bytes and
// offsets, parameter values (NaN and out-of-range ones included), program
// changes, sample rates, block sizes, chunks and blocks of any length up to
// well past the engine's buffers. The instance must never crash, and every
// sample it writes must be finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/PluginGlobals.h"
#include "tolvane/TolvanePlugin.h"
#include "support/QuietHost.h"
#include "vst/AEffect.h"

namespace {

// Cuts the input into typed values from front to back. Reads past the end give zeros instead of
// failing, so a request that has begun can finish on a short input without length checks of its
// own.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Puts the first byte lowest, whatever the machine's byte order: 78 56 34 12 in hex reads as
    // 0x12345678, so a saved input replays the same everywhere.
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    // Copies the raw bits rather than converting the number, which is how NaN, infinities and
    // denormals come out of plain input bytes.
    float real() {
        const uint32_t bits = word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    /// Up to `limit` of the remaining bytes.
    std::vector<char> bytes(size_t limit) {
        // The inner min keeps the subtraction from wrapping below zero, as both operands are
        // unsigned.
        const size_t n = std::min(limit, size_ - std::min(pos_, size_));
        std::vector<char> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void render(AEffect* e, VstInt32 frames, bool replacing) {
    // The buffers keep their storage between calls, but assign() clears them each time. That
    // matters for process, which by VST convention adds to what the outputs hold.
    static std::vector<float> left, right;
    left.assign(static_cast<size_t>(frames), 0.0f);
    right.assign(static_cast<size_t>(frames), 0.0f);
    float* outs[2] = {left.data(), right.data()};
    (replacing ? e->processReplacing : e->process)(e, nullptr, outs, frames);
    // abort() raises a signal that libFuzzer reports as a crash, keeping the input that led to it.
    for (size_t i = 0; i < left.size(); ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PluginGlobals& g = pluginGlobals();
    g.pluginFolder = "/nonexistent-tolvane-fuzz";  // no folder scan, no files written
    g.midiLearnFile.clear();
    g.registryKey.clear();

    // From here the instance is reached through its AEffect record alone, as by a real host. It is
    // opened and then switched on before the first request, and effClose must be the last call
    // made through e.
    AEffect* e = (new TolvanePlugin(&testsupport::quietHost))->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    Reader in(data, size);
    // The cap of 64 requests bounds the time one input can take, however long it is.
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.byte() % 8) {
            case 0: {  // a list of MIDI events
                const int count = in.byte() % 16;
                // Sized once, before the list takes addresses of its elements; growing it later
                // would leave those pointers dangling.
                std::vector<VstMidiEvent> midi(static_cast<size_t>(count));
                std::vector<VstEvent*> list(static_cast<size_t>(count) + 2, nullptr);
                for (int i = 0; i < count; ++i) {
                    VstMidiEvent& m = midi[static_cast<size_t>(i)];
                    m = VstMidiEvent{};
                    m.type = kVstMidiType;
                    m.byteSize = sizeof m;
                    // All 32 bits are used, so 0xFFFFFFFF arrives as an offset of -1.
                    m.deltaFrames = static_cast<VstInt32>(in.word());
                    for (int b = 0; b < 3; ++b) m.midiData[b] = static_cast<char>(in.byte());
                    list[static_cast<size_t>(i)] = reinterpret_cast<VstEvent*>(&m);
                }
                // Room for the record plus the whole pointer list, so the copy below fits for each
                // count from 0 to 15. The two extra null entries keep the list from being empty
                // when count is 0.
                std::vector<unsigned char> storage(sizeof(VstEvents) + list.size() * sizeof(VstEvent*));
                VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
                events->numEvents = count;
                std::memcpy(events->events, list.data(), list.size() * sizeof(VstEvent*));
                e->dispatcher(e, effProcessEvents, 0, 0, events, 0.0f);
                break;
            }
            case 1: {
                const VstInt32 index = static_cast<VstInt32>(in.byte() % 40);
                e->setParameter(e, index, in.real());
                break;
            }
            case 2:
                // The step through int32_t keeps the sign when VstIntPtr is wider: 0xFFFFFFFF
                // becomes program -1, not 4294967295.
                e->dispatcher(e, effSetProgram, 0, static_cast<VstIntPtr>(static_cast<int32_t>(in.word())), nullptr,
                              0.0f);
                break;
            case 3:
                e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, in.real());
                break;
            case 4:
                e->dispatcher(e, effSetBlockSize, 0, static_cast<VstIntPtr>(static_cast<int32_t>(in.word())), nullptr,
                              0.0f);
                break;
            case 5: {
                const VstInt32 isPreset = in.byte() & 1;
                // The length byte counts units of 16, so a chunk asks for at most 255 * 16 = 4080
                // bytes and gets fewer when the input runs out.
                std::vector<char> chunk = in.bytes(in.byte() * 16u);
                if (!chunk.empty())
                    e->dispatcher(e, effSetChunk, isPreset, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f);
                break;
            }
            case 6:
                e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
                break;
            default: {
                // One word settles the block: bit 15 picks the range, the high half the length and
                // bit 0 the call. 0x12345678 has bits 15 and 0 clear, so it renders 4660 % 1024 =
                // 564 frames through processReplacing.
                const uint32_t w = in.word();
                // Mostly ordinary blocks, sometimes far longer than the engine's buffers.
                const VstInt32 frames = static_cast<VstInt32>((w & 0x8000) ? (w >> 16) % 40000 : (w >> 16) % 1024);
                render(e, frames, (w & 1) == 0);
                break;
            }
        }
    }
    // Renders once more so that requests after the last block, or an input with no block at all,
    // still reach the output check.
    render(e, 512, true);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
