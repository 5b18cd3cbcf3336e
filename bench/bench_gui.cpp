// The toolkit's costs on the user-interface thread: a full redraw of an
// editor-sized frame, the idle redraw after one knob moved, text, BMP
// decoding and skin text parsing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/vstgui.h"
#include "skins/BmpDecoder.h"
#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"
#include "skins/SkinResources.h"

namespace {

// The caller gets the one reference made here and must drop it with forget(). With alpha, opacity
// runs in diagonal bands that wrap at 256: x + y = 10 gives 70, x + y = 37 gives 259 & 255 = 3.
CBitmap* gradientBitmap(int w, int h, bool alpha) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t a = alpha ? uint32_t(((x + y) * 7) & 255) : 255u;
            px[size_t(y) * size_t(w) + size_t(x)] = (a << 24) | uint32_t(x * 255 / w) << 16 | uint32_t(y & 255) << 8 | 0x40;
        }
    auto* b = new CBitmap(0);
    b->setImage(w, h, std::move(px));
    return b;
}

// A 460 x 420 frame with a background and 27 knobs of 30 x 30 pixels, as
// the instrument's page has.
struct EditorPage {
    EditorPage() {
        frame = std::make_unique<CFrame>(CRect(0, 0, 460, 420), nullptr, nullptr);
        CBitmap* bg = gradientBitmap(460, 420, false);
        // 99 knob positions of 30 rows each, stacked into a strip 2970 pixels high; the 99 and 30
        // passed to each knob must match it.
        CBitmap* strip = gradientBitmap(30, 30 * 99, true);
        frame->setBackground(bg);
        for (int i = 0; i < 27; ++i) {
            // Nine knobs to a row: i = 13 falls in column 4 of row 1, centred on (215, 215).
            int x = 35 + (i % 9) * 45, y = 115 + (i / 9) * 100;
            auto* k = new CAnimKnob(CRect(x - 15, y - 15, x + 15, y + 15), nullptr, i, 99, 30, strip);
            k->setValue(float(i) / 26.0f);
            frame->addView(k);
            knobs.push_back(k);
        }
        // Released only once the frame and all the knobs have been handed the bitmaps, which they
        // go on drawing from.
        bg->forget();
        strip->forget();
    }
    std::unique_ptr<CFrame> frame;
    // Borrowed pointers to views held by the frame, so valid only as long as it lives.
    std::vector<CAnimKnob*> knobs;
};

void BM_FullRedraw(benchmark::State& state) {
    EditorPage page;
    for (auto _ : state) {
        page.frame->draw();
        benchmark::DoNotOptimize(page.frame->getSurface().data());
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_IdleAfterOneKnobMoved(benchmark::State& state) {
    EditorPage page;
    // Work left over from building the page is done here, outside the timing.
    page.frame->idle();
    float v = 0.0f;
    for (auto _ : state) {
        // The value differs from the last one on every pass, so setValue never repeats itself;
        // past 0.99 it starts again at 0.
        v = v > 0.99f ? 0.0f : v + 0.01f;
        page.knobs[13]->setValue(v);
        page.frame->idle();
    }
}
BENCHMARK(BM_IdleAfterOneKnobMoved)->Unit(benchmark::kMicrosecond);

void BM_IdleNothingChanged(benchmark::State& state) {
    EditorPage page;
    page.frame->idle();
    for (auto _ : state) page.frame->idle();
}
BENCHMARK(BM_IdleNothingChanged);

void BM_DrawLabel(benchmark::State& state) {
    // One surface serves all passes and is not cleared, so each label lands on the one before.
    Surface s(200, 40);
    for (auto _ : state)
        text::drawString(s, "resonance", CRect(0, 0, 200, 40), 11, kWhiteCColor, kCenterText, s.bounds());
}
BENCHMARK(BM_DrawLabel);

void BM_DecodeKnobStrip(benchmark::State& state) {
    const bool alpha = state.range(0) != 0;
    CBitmap* strip = gradientBitmap(30, 30 * 99, alpha);
    std::vector<uint8_t> bmp = encodeBmp(30, 30 * 99, strip->pixels().data(), alpha);
    // The encoded bytes are a separate vector, so the bitmap can go before the loop.
    strip->forget();
    for (auto _ : state) {
        DecodedBmp img;
        benchmark::DoNotOptimize(decodeBmp(bmp.data(), bmp.size(), img));
    }
    // Throughput counts encoded bytes, not decoded pixels.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}
BENCHMARK(BM_DecodeKnobStrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ParseSkinText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Color" + std::to_string(i) + "=0x" + std::to_string(100000 + i) + "\r\n";
    SkinPackage package;
    for (auto _ : state) {
        // Fresh for each pass, so the 40 colours are never added to those of an earlier parse.
        SkinResources r;
        parseSkinText(text.data(), text.size(), package, r);
        benchmark::DoNotOptimize(r.colors.size());
    }
}
BENCHMARK(BM_ParseSkinText);

}  // namespace
