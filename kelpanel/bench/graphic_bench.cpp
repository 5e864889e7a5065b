// Renderer speed: a list row drawn and measured at zoom 1 and 5 in outline mode
// and in bitmap mode, a stretched picture, painting the whole display into a
// host image, and plain copies of a display-sized and a surface-sized block for
// comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kelgraphic.h"

namespace {

const uint8_t kRow[] = "Living Room 12";  // 14 characters, a typical list row
static_assert(sizeof kRow == 15);

// range(0): zoom in percent, 0 for bitmap mode.
void SetUp(TKelGraphic &g, int64_t percent) {
    g.SetZoom(static_cast<int32_t>(percent), percent == 0 ? 0 : 100);
    g.SetDisplayOn(true);
}

void BM_DrawTextListRow(benchmark::State &state) {
    TKelGraphic g(nullptr, 0, 0, nullptr, nullptr);
    SetUp(g, state.range(0));
    for (auto _ : state) {
        g.DrawText(80, 40, 80, 0, kRow);
        benchmark::DoNotOptimize(g.Surface().pixels[0]);
    }
}
BENCHMARK(BM_DrawTextListRow)->ArgName("zoom%")->Arg(100)->Arg(500)->Arg(0);

void BM_TextWidthListRow(benchmark::State &state) {
    TKelGraphic g(nullptr, 0, 0, nullptr, nullptr);
    SetUp(g, state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(g.TextWidth(0, kRow));
}
BENCHMARK(BM_TextWidthListRow)->ArgName("zoom%")->Arg(100)->Arg(500)->Arg(0);

// A stretched 1-bit picture: the dial with its needle (glyph 248).
void BM_DrawGlyphDialPicture(benchmark::State &state) {
    TKelGraphic g(nullptr, 0, 0, nullptr, nullptr);
    SetUp(g, state.range(0));
    for (auto _ : state) {
        g.DrawGlyph(248, 80, 30);
        benchmark::DoNotOptimize(g.Surface().pixels[0]);
    }
}
BENCHMARK(BM_DrawGlyphDialPicture)->ArgName("zoom%")->Arg(100)->Arg(150)->Arg(500)->Arg(0);

void BM_PaintWholeDisplay(benchmark::State &state) {
    TKelGraphic g(nullptr, 0, 0, nullptr, nullptr);
    SetUp(g, state.range(0));
    const int32_t w = g.Scale(240), h = g.Scale(128);
    std::vector<uint32_t> host(size_t(w) * h);
    const KelImage image{host.data(), w, h, w * 4};
    const int32_t rect[4] = {0, 0, w, h};
    for (auto _ : state) {
        g.Paint(&image, rect);
        benchmark::DoNotOptimize(host.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_PaintWholeDisplay)->ArgName("zoom%")->Arg(100)->Arg(500);

void BM_Memcpy(benchmark::State &state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->ArgNames({"w", "h"})->Args({240, 128})->Args({1200, 640});

}  // namespace
