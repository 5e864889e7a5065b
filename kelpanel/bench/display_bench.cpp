// Display model speed: a list row that must be shortened, the level meter, a
// centred bar and a full page of 30 items, in outline mode at zoom 1 and 5 and
// in bitmap mode; with plain copies of the 240 x 128 display and of the whole
// 1200 x 640 surface in the same run for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "keldisplay.h"
#include "kelgraphic.h"

namespace {

// range(0): zoom in percent, 0 for bitmap mode.
struct Rig {
    TKelGraphic graphic{nullptr, 0, 0, nullptr, nullptr};
    TKelDisplay display{graphic};
    explicit Rig(int64_t percent) {
        graphic.SetZoom(static_cast<int32_t>(percent), 100);
        graphic.SetDisplayOn(true);
        display.RedrawFrame();
    }
};

void Show(TKelDisplay &display, int32_t id, const std::string &text) {
    uint8_t buffer[TKelDisplay::kTextBufferSize] = {};
    memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer - 1));
    display.ShowItem(id, buffer);
}

void BM_ShowItemFittedListRow(benchmark::State &state) {
    Rig rig(state.range(0));
    const std::string row = "The Very Long Name of an Internet Radio Station";  // about twice the row
    for (auto _ : state) Show(rig.display, 14, row);
}
BENCHMARK(BM_ShowItemFittedListRow)->ArgName("zoom%")->Arg(100)->Arg(500)->Arg(0);

void BM_ShowLevelMeter(benchmark::State &state) {
    Rig rig(state.range(0));
    uint8_t level = 0;
    for (auto _ : state) {
        Show(rig.display, 111, std::string(1, static_cast<char>(1 + level++ % 40)));
    }
}
BENCHMARK(BM_ShowLevelMeter)->ArgName("zoom%")->Arg(100)->Arg(500)->Arg(0);

void BM_ShowCenteredBar(benchmark::State &state) {
    Rig rig(state.range(0));
    int8_t position = -9;
    for (auto _ : state) {
        const char bar[] = {0x03, static_cast<char>(position), 9, 0};
        Show(rig.display, 32, std::string(bar, 3));
        position = static_cast<int8_t>(position == 9 ? -9 : position + 1);
    }
}
BENCHMARK(BM_ShowCenteredBar)->ArgName("zoom%")->Arg(100)->Arg(500)->Arg(0);

// A full screen: header, eight soft keys, nine list rows (cut and split ones
// among them), the footer with the meter, and six bar rows.
void BM_ShowFullPage(benchmark::State &state) {
    Rig rig(state.range(0));
    struct Item { int32_t id; std::string text; };
    const std::vector<Item> page = {
        {21, "12:45"}, {22, "Music Server"}, {23, "Zone 2"},
        {1, "\x01" "Artists"}, {2, "\x02" "Albums"}, {3, "\x40" "Previous"}, {4, "\x41" "Next"},
        {5, "\x3B" "Genres and more"}, {6, "\x51" "Playlists"}, {7, "\x5A" "Search"}, {8, "\x46" "Back"},
        {11, "Abbey Road"}, {12, "A Night at the Opera and other albums"}, {13, "Blue\x01" "3:45"},
        {14, "Kind of Blue"}, {15, "The Dark Side of the Moon, remastered\x01" "42:59"}, {16, "Rumours"},
        {17, "Thriller"}, {18, "Back in Black"}, {19, "Hotel California"},
        {121, "Main Room"}, {124, "3"}, {123, "  Kitchen"}, {111, "\x19"},
        {31, "Balance"}, {32, std::string("\x03\xFD\x09", 3)}, {33, "Bass"}, {34, std::string("\x03\x04\x07", 3)},
        {35, "Treble"}, {36, std::string("\x03\x00\x07", 3)},
    };
    for (auto _ : state)
        for (const auto &item : page) Show(rig.display, item.id, item.text);
    state.counters["items"] = static_cast<double>(page.size());
}
BENCHMARK(BM_ShowFullPage)->ArgName("zoom%")->Arg(100)->Arg(500)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_CopyForComparison(benchmark::State &state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CopyForComparison)->ArgNames({"w", "h"})->Args({240, 128})->Args({1200, 640})->Unit(benchmark::kMicrosecond);

void BM_PaintFullSurfaceForComparison(benchmark::State &state) {
    Rig rig(500);
    std::vector<uint32_t> host(size_t(1200) * 640);
    const KelImage image{host.data(), 1200, 640, 1200 * 4};
    const int32_t rect[4] = {0, 0, 1200, 640};
    for (auto _ : state) {
        rig.graphic.Paint(&image, rect);
        benchmark::DoNotOptimize(host.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintFullSurfaceForComparison)->Unit(benchmark::kMicrosecond);

}  // namespace
